// Sorts the interface's quads into as few draw calls as the painting order allows.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace g22::app {

// Quads come in painting order, each with a key (what it is drawn with: a texture, or none) and the screen
// box it covers. A quad joins the latest draw with its key unless a draw made after that one overlaps it:
// drawing it earlier would then put it under something meant to lie beneath it. So a row of buttons, each a
// panel and a label, takes two draws instead of two per button.
class DrawGroups {
 public:
  struct Box {
    float x0, y0, x1, y1;
  };

  void Clear() { groups_.clear(); }
  // The index of the draw the quad goes to; a new draw at the end when it can join none.
  size_t Place(uint32_t key, Box box) {
    size_t at = groups_.size();
    for (size_t i = groups_.size(); i-- > 0;) {
      if (groups_[i].key == key) {
        at = i;
        break;
      }
      if (Overlap(groups_[i].box, box)) break;
    }
    if (at == groups_.size()) {
      groups_.push_back({key, box});
      return at;
    }
    Box& b = groups_[at].box;
    b = {std::min(b.x0, box.x0), std::min(b.y0, box.y0), std::max(b.x1, box.x1), std::max(b.y1, box.y1)};
    return at;
  }
  size_t Size() const { return groups_.size(); }
  uint32_t Key(size_t i) const { return groups_[i].key; }

 private:
  // Boxes that only touch along an edge do not overlap: neighbouring buttons still share draws.
  static bool Overlap(const Box& a, const Box& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

  struct Group {
    uint32_t key;
    Box box;  // all its quads cover lies within
  };
  std::vector<Group> groups_;
};

}  // namespace g22::app
