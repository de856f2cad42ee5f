// The operation and field registry of a component class: what buttons, timed calls and the console reach by name.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/Value.h"

namespace g22 {

// Operations and fields are reached through this base class, so the builder's lambdas can be
// stored without naming the concrete component type.
class Component;

enum class ArgKind { None, Bool, Int, Float, String, Color };

// The callable hides both the component class and the argument type behind Component and Value.
// With arg None the Value is ignored.
struct OperationInfo {
  std::string name;
  ArgKind arg = ArgKind::None;
  std::function<Value(Component&, const Value&)> invoke;
};

struct FieldInfo {
  std::string name;
  std::function<Value(const Component&)> get;
};

// The index maps hold positions in the vectors, not pointers, so they stay right while
// registration grows the vectors. A lookup returns a pointer into a vector, or null for an unknown
// name; adding an entry afterwards can invalidate that pointer.
struct TypeInfo {
  std::string name;
  std::vector<OperationInfo> operations;
  std::vector<FieldInfo> fields;
  std::unordered_map<std::string, size_t> opIndex;
  std::unordered_map<std::string, size_t> fieldIndex;

  const OperationInfo* FindOperation(std::string_view n) const {
    auto it = opIndex.find(std::string(n));
    return it == opIndex.end() ? nullptr : &operations[it->second];
  }
  const FieldInfo* FindField(std::string_view n) const {
    auto it = fieldIndex.find(std::string(n));
    return it == fieldIndex.end() ? nullptr : &fields[it->second];
  }
};

// Matches the decayed type exactly: const std::string& gives String and double gives Float, while
// long or unsigned fails to compile. The assertion depends on A so that it fires only when its
// branch is instantiated.
template <class A>
constexpr ArgKind ArgKindOf() {
  using D = std::decay_t<A>;
  if constexpr (std::is_same_v<D, bool>)
    return ArgKind::Bool;
  else if constexpr (std::is_same_v<D, int>)
    return ArgKind::Int;
  else if constexpr (std::is_same_v<D, float> || std::is_same_v<D, double>)
    return ArgKind::Float;
  else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view>)
    return ArgKind::String;
  else if constexpr (std::is_same_v<D, Color>)
    return ArgKind::Color;
  else
    static_assert(sizeof(A) == 0, "operation argument must be bool, int, float, string or Color");
}

// Decaying first makes a const int& use the same ValueTraits<int> as a plain int.
template <class R>
Value ToValue(R&& r) {
  return ValueTraits<std::decay_t<R>>::To(std::forward<R>(r));
}

template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& info) : info_(info) {}

  template <class R, class... A>
  TypeBuilder& Op(const char* name, R (T::*fn)(A...)) {
    // R and A are spelled out because OpImpl cannot deduce them from the lambda.
    return OpImpl<R, A...>(name, [fn](T& t, A... a) -> R { return (t.*fn)(a...); });
  }

  // A pointer to a const method is a distinct type, which the overload above does not match.
  template <class R, class... A>
  TypeBuilder& Op(const char* name, R (T::*fn)(A...) const) {
    return OpImpl<R, A...>(name, [fn](T& t, A... a) -> R { return (t.*fn)(a...); });
  }

  template <class F>
  TypeBuilder& Field(const char* name, F T::*member) {
    FieldInfo f;
    f.name = name;
    // The cast is unchecked, so the component passed in must really be a T. The lambda holds only
    // the member pointer and reads the current value at each call.
    f.get = [member](const Component& c) { return ToValue(static_cast<const T&>(c).*member); };
    AddField(std::move(f));
    return *this;
  }

  // A field computed by a function, for values that are not plain members.
  template <class Fn>
  TypeBuilder& Getter(const char* name, Fn fn) {
    FieldInfo f;
    f.name = name;
    f.get = [fn](const Component& c) { return ToValue(fn(static_cast<const T&>(c))); };
    AddField(std::move(f));
    return *this;
  }

 private:
  template <class... A>
  struct FirstArg {
    using type = void;
  };
  // Stripping const and references lets the invoker hold the converted argument in a local, even
  // for a method taking const std::string&.
  template <class A0>
  struct FirstArg<A0> {
    using type = std::decay_t<A0>;
  };

  template <class R, class... A, class Call>
  TypeBuilder& OpImpl(const char* name, Call call) {
    static_assert(sizeof...(A) <= 1, "registered operations take no argument or one");
    OperationInfo op;
    op.name = name;
    if constexpr (sizeof...(A) == 1) {
      using Arg = typename FirstArg<A...>::type;
      op.arg = ArgKindOf<Arg>();
      op.invoke = [call](Component& c, const Value& v) -> Value {
        Arg a = ArgFrom<Arg>(v);
        // A void result cannot be passed to ToValue, so such an operation returns a default Value.
        if constexpr (std::is_void_v<R>) {
          call(static_cast<T&>(c), a);
          return {};
        } else {
          return ToValue(call(static_cast<T&>(c), a));
        }
      };
    } else {
      op.invoke = [call](Component& c, const Value&) -> Value {
        if constexpr (std::is_void_v<R>) {
          call(static_cast<T&>(c));
          return {};
        } else {
          return ToValue(call(static_cast<T&>(c)));
        }
      };
    }
    Add(std::move(op));
    return *this;
  }
  template <class Arg>
  static Arg ArgFrom(const Value& v) {
    if constexpr (std::is_same_v<Arg, std::string_view>)
      return v.AsString();
    else
      return ValueTraits<Arg>::From(v);
  }
  // The size before the push is the new entry's position: 0 for the first operation, 1 for the
  // second. The name must be read before op is moved. A repeated name stays twice in the vector,
  // and lookup finds the later one.
  void Add(OperationInfo op) {
    info_.opIndex[op.name] = info_.operations.size();
    info_.operations.push_back(std::move(op));
  }
  void AddField(FieldInfo f) {
    info_.fieldIndex[f.name] = info_.fields.size();
    info_.fields.push_back(std::move(f));
  }
  TypeInfo& info_;
};

// The builder refers to the local info, so reflect must not keep the builder after it returns.
template <class T>
TypeInfo BuildType(const char* name, void (*reflect)(TypeBuilder<T>&)) {
  TypeInfo info;
  info.name = name;
  TypeBuilder<T> b(info);
  reflect(b);
  return info;
}

}  // namespace g22

// Inside a component class: gives it its type name and registry.
#define G22_COMPONENT(T)                       \
 public:                                       \
  static constexpr const char* kTypeName = #T; \
  static const ::g22::TypeInfo& StaticType();  \
  const ::g22::TypeInfo& Type() const override { return StaticType(); }

// In the component's .cpp, inside its namespace: the body fills the registry through `t`.
#define G22_REFLECT(T)                                                            \
  static void G22Reflect_##T(::g22::TypeBuilder<T>& t);                           \
  const ::g22::TypeInfo& T::StaticType() {                                        \
    static const ::g22::TypeInfo info = ::g22::BuildType<T>(#T, &G22Reflect_##T); \
    return info;                                                                  \
  }                                                                               \
  static void G22Reflect_##T([[maybe_unused]] ::g22::TypeBuilder<T>& t)
