// A dynamically typed value: what an operation returns or a field reads, for buttons, timers and the console.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Handle.h"
#include "engine/Math.h"

namespace g22 {

// Values hold only a pointer to it, so the full definition is not needed here.
struct Material;

// Each payload has its own member, and kind_ says which one counts; the others keep their empty
// defaults. The factories are the way to make a value that is not None, so kind and payload are
// set together.
class Value {
 public:
  // A new kind needs its own case in ToString, or it prints as "?", and one in IsNullRef if it can
  // be empty.
  enum class Kind { None, Bool, Int, Float, String, Vector, Object, Component, Material, Array };

  Value() = default;
  static Value Bool(bool b) {
    Value v(Kind::Bool);
    v.b_ = b;
    return v;
  }
  static Value Int(int64_t i) {
    Value v(Kind::Int);
    v.i_ = i;
    return v;
  }
  static Value Float(double f) {
    Value v(Kind::Float);
    v.f_ = f;
    return v;
  }
  static Value Str(std::string s) {
    Value v(Kind::String);
    v.s_ = std::move(s);
    return v;
  }
  static Value Vector(std::vector<float> xs) {
    Value v(Kind::Vector);
    v.vec_ = std::move(xs);
    return v;
  }
  static Value Object(ObjectRef o) {
    Value v(Kind::Object);
    v.obj_ = o;
    return v;
  }
  static Value Comp(ComponentRefBase c) {
    Value v(Kind::Component);
    v.comp_ = c;
    return v;
  }
  // Held as a plain pointer, so the material must outlive the value; objects and components are
  // held through references that can be resolved again.
  static Value Mat(Material* m) {
    Value v(Kind::Material);
    v.mat_ = m;
    return v;
  }
  static Value Array(std::vector<Value> items) {
    Value v(Kind::Array);
    // Copies of an array value share this one list, which Items() hands out only as const.
    v.arr_ = std::make_shared<std::vector<Value>>(std::move(items));
    return v;
  }

  Kind GetKind() const { return kind_; }
  bool IsNone() const { return kind_ == Kind::None; }
  // Bool counts as a number because AsInt and AsFloat read it as 1 or 0. A String does not, even
  // when its text is numeric.
  bool IsNumber() const { return kind_ == Kind::Int || kind_ == Kind::Float || kind_ == Kind::Bool; }
  bool AsBool() const;
  int64_t AsInt() const;
  double AsFloat() const;
  // This and the payload accessors below do no conversion: for another kind they return the empty
  // default. ToString gives text for other kinds, but puts quotes around a String.
  const std::string& AsString() const { return s_; }
  const std::vector<float>& AsVector() const { return vec_; }
  ObjectRef AsObject() const { return obj_; }
  ComponentRefBase AsComponent() const { return comp_; }
  Material* AsMaterial() const { return mat_; }
  const std::vector<Value>& Items() const;
  // Null for the console: an empty or destroyed reference, or no value at all.
  bool IsNullRef() const;

  std::string ToString() const;

 private:
  // Sets the kind only; the factory that calls it must fill in the matching payload.
  explicit Value(Kind k) : kind_(k) {}
  Kind kind_ = Kind::None;
  bool b_ = false;
  int64_t i_ = 0;
  double f_ = 0;
  std::string s_;
  std::vector<float> vec_;
  ObjectRef obj_;
  ComponentRefBase comp_;
  Material* mat_ = nullptr;
  std::shared_ptr<std::vector<Value>> arr_;
};

// Conversions between C++ types and Value, used by the reflection templates.
template <class T>
struct ValueTraits;

// Empty, since void has no value to convert: code that handles operations returning nothing must
// not use To or kName.
template <>
struct ValueTraits<void> {};
template <>
struct ValueTraits<Value> {
  static Value To(const Value& v) { return v; }
  static constexpr const char* kName = "value";
};
template <>
struct ValueTraits<bool> {
  static Value To(bool b) { return Value::Bool(b); }
  static bool From(const Value& v) { return v.AsBool(); }
  static constexpr const char* kName = "bool";
};
template <>
struct ValueTraits<int> {
  static Value To(int i) { return Value::Int(i); }
  // Goes through AsInt, so a Float of 3.7 gives 3 and the string "42" gives 42.
  static int From(const Value& v) { return static_cast<int>(v.AsInt()); }
  static constexpr const char* kName = "int";
};
template <>
struct ValueTraits<uint8_t> {
  static Value To(uint8_t i) { return Value::Int(i); }
  // Keeps the low eight bits: 300 becomes 44 and -1 becomes 255.
  static uint8_t From(const Value& v) { return static_cast<uint8_t>(v.AsInt()); }
  static constexpr const char* kName = "int";
};
template <>
struct ValueTraits<float> {
  static Value To(float f) { return Value::Float(f); }
  static float From(const Value& v) { return static_cast<float>(v.AsFloat()); }
  static constexpr const char* kName = "float";
};
template <>
struct ValueTraits<double> {
  static Value To(double f) { return Value::Float(f); }
  static double From(const Value& v) { return v.AsFloat(); }
  static constexpr const char* kName = "float";
};
template <>
struct ValueTraits<std::string> {
  static Value To(const std::string& s) { return Value::Str(s); }
  // A String gives its raw text, since ToString would wrap it in quotes; other kinds give their
  // printed form, so the Int 12 becomes "12".
  static std::string From(const Value& v) { return v.GetKind() == Value::Kind::String ? v.AsString() : v.ToString(); }
  static constexpr const char* kName = "string";
};
template <>
struct ValueTraits<Vec3> {
  static Value To(Vec3 p) { return Value::Vector({p.x, p.y, p.z}); }
  static Vec3 From(const Value& v) {
    const auto& xs = v.AsVector();
    // Missing components read 0 and extra ones are ignored: {1, 2} gives (1, 2, 0), and a value
    // that is not a vector gives all zeros.
    return {xs.size() > 0 ? xs[0] : 0.f, xs.size() > 1 ? xs[1] : 0.f, xs.size() > 2 ? xs[2] : 0.f};
  }
  static constexpr const char* kName = "vector";
};
template <>
struct ValueTraits<Color> {
  static Value To(Color c) { return Value::Vector({c.r, c.g, c.b, c.a}); }
  static Color From(const Value& v) {
    const auto& xs = v.AsVector();
    // Alpha falls back to 1 rather than 0, so {1, 0, 0} is an opaque red and a value that is not a
    // vector becomes opaque black.
    return {xs.size() > 0 ? xs[0] : 0.f, xs.size() > 1 ? xs[1] : 0.f, xs.size() > 2 ? xs[2] : 0.f,
            xs.size() > 3 ? xs[3] : 1.f};
  }
  static constexpr const char* kName = "colour";
};
// Only To is defined here, so an object can be reported as a value but not converted back through
// these traits.
template <>
struct ValueTraits<ObjectRef> {
  static Value To(ObjectRef o) { return Value::Object(o); }
  static constexpr const char* kName = "object";
};
template <class T>
struct ValueTraits<Ref<T>> {
  // The value keeps the reference as a ComponentRefBase, so T is no longer known to whoever reads
  // it.
  static Value To(const Ref<T>& r) { return Value::Comp(r); }
  static constexpr const char* kName = "component";
};
template <>
struct ValueTraits<Material*> {
  static Value To(Material* m) { return Value::Mat(m); }
  static constexpr const char* kName = "material";
};
template <size_t N>
struct ValueTraits<std::array<int, N>> {
  static Value To(const std::array<int, N>& a) {
    // The numbers pass through float, which holds whole numbers exactly only up to 16777216.
    std::vector<float> xs(a.begin(), a.end());
    return Value::Vector(std::move(xs));
  }
  static constexpr const char* kName = "vector";
};
template <size_t N>
struct ValueTraits<std::array<float, N>> {
  static Value To(const std::array<float, N>& a) { return Value::Vector(std::vector<float>(a.begin(), a.end())); }
  static constexpr const char* kName = "vector";
};
template <class T>
struct ValueTraits<std::vector<T>> {
  static Value To(const std::vector<T>& xs) {
    std::vector<Value> items;
    items.reserve(xs.size());
    // Converts item by item through ValueTraits<T>, so T needs a To of its own and a vector of
    // vectors becomes an array of arrays. An empty vector gives an empty Array, not None.
    for (const auto& x : xs) items.push_back(ValueTraits<T>::To(x));
    return Value::Array(std::move(items));
  }
  static constexpr const char* kName = "array";
};

}  // namespace g22
