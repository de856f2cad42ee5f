// A view's ordered value stream: the owner writes typed values, the other devices read them back in the same
// order, each checked against the type the reader expects.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/Math.h"

namespace g22 {

// Index order is the wire tag order; never reorder.
using NetValue = std::variant<bool, int32_t, float, std::string, Vec3, Quat>;

// The wire name of a value's type, for error lines.
std::string_view NetTypeName(const NetValue& v);
template <class T>
constexpr std::string_view NetTypeNameOf() {
  if constexpr (std::is_same_v<T, bool>) return "bool";
  else if constexpr (std::is_same_v<T, int32_t>) return "int32";
  else if constexpr (std::is_same_v<T, float>) return "float";
  else if constexpr (std::is_same_v<T, std::string>) return "string";
  else if constexpr (std::is_same_v<T, Vec3>) return "vector3";
  else return "quaternion";
}

class NetStream {
 public:
  // A stream to write into (the owner's side).
  NetStream() : writing_(true) {}
  // A stream to read from (the other devices' side).
  explicit NetStream(std::vector<NetValue> values) : writing_(false), values_(std::move(values)) {}

  bool IsWriting() const { return writing_; }
  bool IsReading() const { return !writing_; }

  // One value of the stream's types (bool, int32, float, string, Vec3, Quat).
  template <class T>
  void SendNext(T v) {
    using V = std::conditional_t<std::is_same_v<T, const char*>, std::string, T>;
    if (writing_) values_.emplace_back(std::in_place_type<V>, std::move(v));
  }
  void SendNextValue(const NetValue& v) {
    if (writing_) values_.push_back(v);
  }

  // Reads the next value into `out` when it has type T. A value of another type (or none left) is an error:
  // `out` keeps what it had, and every later read of this stream fails too.
  template <class T>
  bool ReceiveNext(T& out) {
    if (writing_ || failed_) return false;
    if (next_ >= values_.size()) {
      Fail(std::string("expected ") + std::string(NetTypeNameOf<T>()) + ", stream ended");
      return false;
    }
    const NetValue& v = values_[next_];
    if (const T* p = std::get_if<T>(&v)) {
      out = *p;
      ++next_;
      return true;
    }
    Fail(std::string("expected ") + std::string(NetTypeNameOf<T>()) + ", got " + std::string(NetTypeName(v)));
    return false;
  }

  bool Failed() const { return failed_; }
  // "value N: expected float, got int32" (N counts from 1).
  const std::string& Error() const { return error_; }
  size_t Count() const { return values_.size(); }
  const std::vector<NetValue>& Values() const { return values_; }
  std::vector<NetValue> TakeValues() { return std::move(values_); }

 private:
  void Fail(std::string why) {
    failed_ = true;
    error_ = "value " + std::to_string(next_ + 1) + ": " + why;
  }

  bool writing_;
  std::vector<NetValue> values_;
  size_t next_ = 0;
  bool failed_ = false;
  std::string error_;
};

// One state of a view as it travels: the owner's clock at sending, its object's pose and motion, its values.
struct ViewState {
  int32_t viewId = 0;
  int32_t serverTime = 0;  // the owner's ServerTimestamp() when it was taken
  Vec3 position;
  Quat rotation;
  Vec3 velocity;
  bool hasTransform = true;
  std::vector<NetValue> values;
};

}  // namespace g22
