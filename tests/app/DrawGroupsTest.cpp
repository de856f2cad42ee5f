// The interface's draw grouping: as few draws as possible, never one that paints a quad under something that
// was meant to lie beneath it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/DrawGroups.h"

namespace g22::app {
namespace {

struct Quad {
  uint32_t key;  // 0 plain, 1 the font atlas, 2 an image
  DrawGroups::Box box;
};

TEST(DrawGroups, JoinsOnlyWhatPaintingOrderAllows) {
  struct Case {
    std::string what;
    std::vector<Quad> quads;
    std::vector<size_t> draws;  // the draw each quad lands in
  };
  const DrawGroups::Box panelA{0, 0, 100, 40}, labelA{10, 10, 90, 30};
  const DrawGroups::Box panelB{0, 50, 100, 90}, labelB{10, 60, 90, 80};
  const std::vector<Case> cases = {
      {"two buttons apart: panels together, labels together",
       {{0, panelA}, {1, labelA}, {0, panelB}, {1, labelB}},
       {0, 1, 0, 1}},
      {"a panel over the first label stays above it, and a label on that panel above it",
       {{0, panelA}, {1, labelA}, {0, {0, 20, 100, 60}}, {1, {10, 55, 90, 80}}},
       {0, 1, 2, 3}},
      {"an image between two texts it overlaps keeps them apart",
       {{1, labelA}, {2, {0, 0, 50, 50}}, {1, {20, 20, 40, 40}}},
       {0, 1, 2}},
      {"an image clear of the second text lets it join the first",
       {{1, labelA}, {2, {200, 0, 250, 50}}, {1, labelB}},
       {0, 1, 0}},
      {"boxes that only share an edge do not block",
       {{0, {0, 0, 10, 10}}, {1, {10, 0, 20, 10}}, {0, {20, 0, 30, 10}}},
       {0, 1, 0}},
      {"a join reaches past draws it does not touch",
       {{0, panelA}, {1, labelA}, {2, {300, 0, 310, 10}}, {0, panelB}},
       {0, 1, 2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DrawGroups g;
    std::vector<size_t> got;
    for (const Quad& q : c.quads) got.push_back(g.Place(q.key, q.box));
    EXPECT_EQ(got, c.draws);
  }
}

// A draw that has grown by joining blocks what its new area covers.
TEST(DrawGroups, AJoinedDrawBlocksWithItsWholeArea) {
  DrawGroups g;
  EXPECT_EQ(g.Place(1, {0, 0, 10, 10}), 0u);
  EXPECT_EQ(g.Place(0, {100, 100, 110, 110}), 1u);
  EXPECT_EQ(g.Place(1, {200, 0, 210, 10}), 0u);     // the text draw now spans 0..210
  EXPECT_EQ(g.Place(0, {150, 0, 160, 10}), 1u);     // the plain draw is below it and clear of it...
  EXPECT_EQ(g.Place(1, {100, 100, 105, 105}), 2u);  // ...but text over that plain draw must come after it
  EXPECT_EQ(g.Size(), 3u);
  EXPECT_EQ(g.Key(2), 1u);
  g.Clear();
  EXPECT_EQ(g.Size(), 0u);
}

}  // namespace
}  // namespace g22::app
