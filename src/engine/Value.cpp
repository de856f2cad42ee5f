/*
 * Converts a tagged value to a bool, number, list or printable text whatever kind it holds. Each
 * conversion switches on the kind and falls back to a neutral result instead of failing, so
 * callers need not check the kind first.
 */
#include "engine/Value.h"

#include <cmath>
#include <cstdint>

#include <cstdio>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Material.h"

namespace g22 {

// Only the exact strings "true" and "1" are true. Vectors and arrays are true even when empty,
// since they are not null references.
bool Value::AsBool() const {
  switch (kind_) {
    case Kind::Bool:
      return b_;
    case Kind::Int:
      return i_ != 0;
    case Kind::Float:
      return f_ != 0.0;
    case Kind::String:
      return s_ == "true" || s_ == "1";
    default:
      return !IsNullRef();
  }
}

int64_t Value::AsInt() const {
  switch (kind_) {
    case Kind::Bool:
      return b_ ? 1 : 0;
    case Kind::Int:
      return i_;
    case Kind::Float:
      // Saturates instead of the undefined conversion of a NaN or of a number beyond 64 bits.
      if (std::isnan(f_)) return 0;
      // Both bounds are powers of two that a double holds exactly, so what passes them fits the
      // cast, which drops the fraction: 2.9 gives 2.
      if (f_ <= -9.2233720368547758e18) return INT64_MIN;
      if (f_ >= 9.2233720368547758e18) return INT64_MAX;
      return static_cast<int64_t>(f_);
    case Kind::String:
      // Parses the leading number only: "12px" gives 12 and "abc" gives 0.
      return std::strtoll(s_.c_str(), nullptr, 10);
    default:
      return 0;
  }
}

double Value::AsFloat() const {
  switch (kind_) {
    case Kind::Bool:
      return b_ ? 1.0 : 0.0;
    case Kind::Int:
      return static_cast<double>(i_);
    case Kind::Float:
      return f_;
    case Kind::String:
      return std::strtod(s_.c_str(), nullptr);
    default:
      return 0.0;
  }
}

const std::vector<Value>& Value::Items() const {
  // The shared empty list gives the returned reference something lasting to point at when there is
  // no array.
  static const std::vector<Value> kEmpty;
  return arr_ ? *arr_ : kEmpty;
}

bool Value::IsNullRef() const {
  switch (kind_) {
    case Kind::None:
      return true;
    case Kind::Object:
      return !obj_;
    case Kind::Component:
      return !comp_;
    case Kind::Material:
      return mat_ == nullptr;
    default:
      return false;
  }
}

namespace {
std::string FormatFloat(double f) {
  char buf[64];
  // Six significant digits hide float noise, so 0.3f prints as 0.3, but 1234567 prints as
  // 1.23457e+06.
  std::snprintf(buf, sizeof buf, "%.6g", f);
  return buf;
}
}  // namespace

std::string Value::ToString() const {
  switch (kind_) {
    case Kind::None:
      return "null";
    case Kind::Bool:
      return b_ ? "true" : "false";
    case Kind::Int:
      return std::to_string(i_);
    case Kind::Float:
      return FormatFloat(f_);
    case Kind::String:
      // Quotes inside the string are not escaped.
      return "\"" + s_ + "\"";
    case Kind::Vector: {
      std::string out = "\"";
      for (size_t k = 0; k < vec_.size(); ++k) out += (k ? " " : "") + FormatFloat(vec_[k]);
      return out + "\"";
    }
    case Kind::Object: {
      GameObject* o = obj_.Get();
      return o ? "object " + o->Name() : "null";
    }
    case Kind::Component: {
      Component* c = comp_.GetBase();
      return c ? std::string(c->Type().name) + " on " + c->Object().Name() : "null";
    }
    case Kind::Material:
      return mat_ ? "material " + mat_->name : "null";
    case Kind::Array: {
      std::string out = "[";
      const auto& items = Items();
      for (size_t k = 0; k < items.size(); ++k) out += (k ? ", " : "") + items[k].ToString();
      return out + "]";
    }
  }
  return "?";
}

}  // namespace g22
