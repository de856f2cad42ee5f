/*
 * Turns text into values and objects of the live world, and compares values for the console's
 * commands. Read finds the object or component a path starts from, splits the rest into steps and
 * follows them one at a time, each step replacing the current value. ResolveTarget and
 * ResolveObject do the finding, and go by the world as it is at that moment. ParseValue and
 * Matches work without a world: one turns a script's word into an expected value, the other
 * decides whether an actual value agrees with it.
 */
#include "engine/console/PathReader.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/Ui.h"
#include "engine/World.h"

namespace g22 {

using console::ParseDouble;
using console::ParseFloats;
using console::ParseInt;

namespace {

// Keep this in step with the function of the same name in Commands.cpp, which compares the time
// scale; this one serves every number compared by Matches.
bool NearlyEqual(double a, double b) {
  double diff = std::fabs(a - b);
  return diff <= 1e-4 || diff <= 1e-6 * std::max(std::fabs(a), std::fabs(b));
}

// The part of a target or path before its field: "CarChoose", "gol:CarController", "tag:Cars:CarController".
// The part of a target or path before its field: "CarChoose", "gol:CarController", "tag:Cars:CarController".
struct Head {
  std::string object;     // empty for a bare component
  std::string component;  // empty for "@object"
};

}  // namespace

// Goes from the narrowest reading to the widest and ends with a string, so it returns true for
// every token. Quotes switch the guessing off: "true", "null" and "5" in quotes are strings.
bool PathReader::ParseValue(const Token& t, Value& out) {
  if (t.quoted) {
    out = Value::Str(t.text);
    return true;
  }
  if (t.text == "true" || t.text == "false") {
    out = Value::Bool(t.text == "true");
    return true;
  }
  if (t.text == "null") {
    out = Value();
    return true;
  }
  int64_t i;
  // Tried before the floating-point form, so a word that both parsers accept becomes an Int.
  if (ParseInt(t.text, i)) {
    out = Value::Int(i);
    return true;
  }
  double d;
  if (ParseDouble(t.text, d)) {
    out = Value::Float(d);
    return true;
  }
  // A bare word reads as a string, so `expect CarChoose.carChoosed gol` works as one would think.
  out = Value::Str(t.text);
  return true;
}

// With "tag:" only the tag is looked up, and there is no fall back to names. Otherwise FindAny is
// asked only when Find has nothing. Returns null when nothing fits; the callers make the message.
GameObject* PathReader::ResolveObject(std::string_view name) const {
  World& w = world_;
  if (name.rfind("tag:", 0) == 0) return w.FindWithTag(name.substr(4));
  if (GameObject* o = w.Find(name)) return o;
  return w.FindAny(name);
}

GameObject* PathReader::ResolveTrigger(std::string_view name) const {
  World& w = world_;
  if (name.rfind("tag:", 0) == 0) return w.FindWithTag(name.substr(4));
  if (GameObject* o = w.Find(name)) return o;
  // A trigger may also be given by the name of a component on it. This comes after the lookup by
  // object name, so an object with that very name wins, and it takes the first active object that
  // carries the component.
  for (GameObject* o : w.AllObjects()) {
    if (o->ActiveInHierarchy() && o->GetComponentByName(name) != nullptr) return o;
  }
  return w.FindAny(name);
}

namespace {

// Splits "tag:Cars:CarController" / "gol:CarController" / "CarController" into object and component.
Head SplitHead(std::string_view text) {
  Head h;
  // Steps over the colon that belongs to "tag:", so that the search finds the one before the
  // component. "tag:Cars:CarController" gives the object "tag:Cars", with its prefix kept for
  // ResolveObject, and the component "CarController".
  size_t start = 0;
  if (text.rfind("tag:", 0) == 0) start = 4;
  size_t colon = text.find(':', start);
  if (colon == std::string_view::npos) {
    // Without a further colon, "tag:Cars" is an object alone, while a plain word such as
    // "CarController" is a component alone.
    if (start == 4) {
      h.object = std::string(text);
    } else {
      h.component = std::string(text);
    }
  } else {
    h.object = std::string(text.substr(0, colon));
    h.component = std::string(text.substr(colon + 1));
  }
  return h;
}

Component* FirstComponentNamed(World& w, std::string_view name, bool activeOnly) {
  for (GameObject* o : w.AllObjects()) {
    if (activeOnly && !o->ActiveInHierarchy()) continue;
    if (Component* c = o->GetComponentByName(name)) return c;
  }
  return nullptr;
}

}  // namespace

// With an object part, only that object is searched. A bare component name is looked up in the
// whole world. Returns null with a message when nothing fits.
Component* PathReader::ResolveTarget(std::string_view target, std::string* error) const {
  Head h = SplitHead(target);
  World& w = world_;
  if (!h.object.empty()) {
    GameObject* o = ResolveObject(h.object);
    if (o == nullptr) {
      if (error) *error = "no object '" + h.object + "'";
      return nullptr;
    }
    if (h.component.empty()) {
      if (error) *error = "'" + std::string(target) + "' names no component";
      return nullptr;
    }
    Component* c = o->GetComponentByName(h.component);
    if (c == nullptr && error) *error = "object '" + h.object + "' has no component " + h.component;
    return c;
  }
  // The order decides which one answers when several objects carry the component: the instance the
  // world knows by that name, then the first on an active object, then the first on a hidden one.
  if (Component* c = w.GetInstanceByName(h.component)) return c;
  if (Component* c = FirstComponentNamed(w, h.component, true)) return c;
  if (Component* c = FirstComponentNamed(w, h.component, false)) return c;
  if (error) *error = "no component " + h.component;
  return nullptr;
}

namespace {

// One move along a path. An Index step uses `index` and has an empty name; the other two kinds use
// `name`.
struct PathStep {
  enum class Kind { Field, Index, Component } kind;
  std::string name;
  int64_t index = 0;
};

// Cuts what follows the start of a path into steps: ".wheels[2]:Wheel.speed" becomes field wheels,
// index 2, component Wheel, field speed. Only the spelling is checked here. An empty `rest` gives
// no steps and succeeds.
bool SplitSteps(std::string_view rest, std::vector<PathStep>& steps, std::string* error) {
  size_t i = 0;
  while (i < rest.size()) {
    char c = rest[i];
    if (c == '.' || c == ':') {
      size_t j = i + 1;
      while (j < rest.size() && rest[j] != '.' && rest[j] != '[' && rest[j] != ':') ++j;
      std::string name(rest.substr(i + 1, j - i - 1));
      if (name.empty()) {
        if (error) *error = "empty name in path";
        return false;
      }
      steps.push_back({c == '.' ? PathStep::Kind::Field : PathStep::Kind::Component, name, 0});
      i = j;
    } else if (c == '[') {
      size_t close = rest.find(']', i);
      int64_t idx;
      // The missing bracket is tested first, since the length computed from `close` makes sense
      // only when there is one. A negative index gets through here and is refused by Read, which
      // knows the size.
      if (close == std::string_view::npos || !ParseInt(rest.substr(i + 1, close - i - 1), idx)) {
        if (error) *error = "bad index in path";
        return false;
      }
      steps.push_back({PathStep::Kind::Index, "", idx});
      i = close + 1;
    } else {
      if (error) *error = "unexpected '" + std::string(1, c) + "' in path";
      return false;
    }
  }
  return true;
}

// The object's built-in properties. False, without a message, means the name is not one of them,
// and the caller goes on to look elsewhere. Note that "position", "scale" and "rotation" are the
// local ones; the world's have names of their own.
bool ObjectProperty(GameObject& o, const std::string& name, Value& out) {
  if (name == "name")
    out = Value::Str(o.Name());
  else if (name == "active" || name == "activeSelf")
    out = Value::Bool(o.ActiveSelf());
  else if (name == "activeInHierarchy")
    out = Value::Bool(o.ActiveInHierarchy());
  else if (name == "tag")
    out = Value::Str(o.Tag());
  else if (name == "position" || name == "localPosition")
    out = ToValue(o.LocalPosition());
  else if (name == "worldPosition")
    out = ToValue(o.WorldPosition());
  else if (name == "scale" || name == "localScale")
    out = ToValue(o.LocalScale());
  else if (name == "rotation" || name == "eulerAngles" || name == "localEulerAngles")
    out = ToValue(o.LocalRotation().EulerAngles());
  else if (name == "worldRotation")
    out = ToValue(o.WorldRotation().EulerAngles());
  else if (name == "childCount")
    out = Value::Int(static_cast<int64_t>(o.ChildCount()));
  else if (name == "parent")
    out = Value::Object(o.Parent());
  else if (name == "forward")
    out = ToValue(o.Forward());
  else
    return false;
  return true;
}

bool FieldOfComponent(Component& c, const std::string& name, Value& out) {
  if (const FieldInfo* f = c.Type().FindField(name)) {
    out = f->get(c);
    return true;
  }
  return false;
}

}  // namespace

// A path starts with "@object" or with a component target. `out` is written only at the very end,
// so it keeps its old value when any step fails.
bool PathReader::Read(std::string_view path, Value& out, std::string* error) const {
  Value cur;
  std::string_view rest;
  if (!path.empty() && path[0] == '@') {
    // @OBJECT: the object name runs to the first '.', ':' or '[' (after "tag:TAG" when given).
    size_t start = 1;
    size_t nameStart = start;
    // Skips the colon of "tag:" when looking for the end of the name:
    // "@tag:Cars:CarController.speed" has the name "tag:Cars" and the rest ":CarController.speed".
    if (path.substr(start).rfind("tag:", 0) == 0) nameStart = start + 4;
    size_t end = path.find_first_of(".:[", nameStart);
    std::string_view name = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    GameObject* o = ResolveObject(name);
    if (o == nullptr) {
      if (error) *error = "no object '" + std::string(name) + "'";
      return false;
    }
    cur = Value::Object(o);
    // With nothing after the name there are no steps, and the path reads as the object itself.
    rest = end == std::string_view::npos ? std::string_view{} : path.substr(end);
  } else {
    // TARGET.field: the target ends at the first '.' after its object and component parts.
    size_t searchFrom = path.rfind("tag:", 0) == 0 ? 4 : 0;
    // A colon does not end the target here, because it joins object and component:
    // "gol:CarController.speed" splits into "gol:CarController" and ".speed". The '.' or '[' stays
    // in `rest`, as SplitSteps needs it to tell the kind of step.
    size_t dot = path.find_first_of(".[", searchFrom);
    if (dot == std::string_view::npos) {
      if (error) *error = "path '" + std::string(path) + "' names no field";
      return false;
    }
    Component* c = ResolveTarget(path.substr(0, dot), error);
    if (c == nullptr) return false;
    cur = Value::Comp(c);
    rest = path.substr(dot);
  }
  std::vector<PathStep> steps;
  if (!SplitSteps(rest, steps, error)) return false;

  for (size_t k = 0; k < steps.size(); ++k) {
    const PathStep& s = steps[k];
    std::string where = "'" + std::string(path) + "'";
    if (s.kind == PathStep::Kind::Index) {
      if (cur.GetKind() == Value::Kind::Array) {
        const auto& items = cur.Items();
        if (s.index < 0 || s.index >= static_cast<int64_t>(items.size())) {
          if (error) *error = "index " + std::to_string(s.index) + " out of range in " + where;
          return false;
        }
        cur = items[static_cast<size_t>(s.index)];
      } else if (cur.GetKind() == Value::Kind::Vector) {
        const auto& xs = cur.AsVector();
        if (s.index < 0 || s.index >= static_cast<int64_t>(xs.size())) {
          if (error) *error = "index out of range in " + where;
          return false;
        }
        // A vector's element is read as a Float, so it can be compared with a number but takes no
        // further step.
        cur = Value::Float(xs[static_cast<size_t>(s.index)]);
      } else {
        if (error) *error = "cannot index " + cur.ToString() + " in " + where;
        return false;
      }
      continue;
    }
    // Stops a null object or component before the code below dereferences it. A None value is let
    // through, and the branches further down report it.
    if (cur.IsNullRef() && cur.GetKind() != Value::Kind::None) {
      if (error) *error = "null reference before '" + s.name + "' in " + where;
      return false;
    }
    if (s.kind == PathStep::Kind::Component) {
      // From a component, the step goes through its object to a neighbour, so
      // "gol:CarController:Rigidbody.mass" reads a field of another component on the same object.
      GameObject* o = nullptr;
      if (cur.GetKind() == Value::Kind::Object)
        o = cur.AsObject().Get();
      else if (cur.GetKind() == Value::Kind::Component)
        o = &cur.AsComponent().GetBase()->Object();
      if (o == nullptr) {
        if (error) *error = "':" + s.name + "' needs an object in " + where;
        return false;
      }
      Component* c = o->GetComponentByName(s.name);
      if (c == nullptr) {
        if (error) *error = "object '" + o->Name() + "' has no component " + s.name;
        return false;
      }
      cur = Value::Comp(c);
      continue;
    }
    const std::string& name = s.name;
    switch (cur.GetKind()) {
      case Value::Kind::Object: {
        GameObject& o = *cur.AsObject().Get();
        if (name == "child") {
          if (k + 1 >= steps.size() || steps[k + 1].kind != PathStep::Kind::Index) {
            if (error) *error = ".child needs [i] in " + where;
            return false;
          }
          // Takes the index step together with "child", and the ++k keeps the loop from reading it
          // again. "@Menu.child[0].name" is thus three steps in two passes.
          int64_t i = steps[++k].index;
          // The sign is tested before the cast, which would turn -1 into a huge index.
          GameObject* ch = (i >= 0) ? o.Child(static_cast<size_t>(i)) : nullptr;
          if (ch == nullptr) {
            if (error) *error = "object '" + o.Name() + "' has no child " + std::to_string(i);
            return false;
          }
          cur = Value::Object(ch);
          break;
        }
        Value v;
        // The object's own properties come first, so a component's field called "name" or "tag" is
        // hidden here; "@obj:Component.name" reaches it.
        if (ObjectProperty(o, name, v)) {
          cur = v;
          break;
        }
        // A widget's, source's or body's field read through its object ("@Counter.text").
        bool found = false;
        // When several components have the field, the first in the object's order answers.
        for (Component* c : o.Components()) {
          if (FieldOfComponent(*c, name, v)) {
            cur = v;
            found = true;
            break;
          }
        }
        if (!found) {
          if (error) *error = "object '" + o.Name() + "' has no field " + name;
          return false;
        }
        break;
      }
      case Value::Kind::Component: {
        Component& c = *cur.AsComponent().GetBase();
        Value v;
        if (name == "param") {
          // The parameter's name has to be a field step of its own, as in ".param.speed". It is
          // taken together with "param", like the index of a child.
          if (k + 1 >= steps.size() || steps[k + 1].kind != PathStep::Kind::Field) {
            if (error) *error = ".param needs a name in " + where;
            return false;
          }
          const std::string& pname = steps[++k].name;
          // Animators answer their parameters through the "param" operation-free hook below.
          if (const FieldInfo* f = c.Type().FindField("param." + pname)) {
            cur = f->get(c);
            break;
          }
          // Components without a matching field are asked through their GetParameter operation,
          // where a None result means that there is no such parameter.
          if (const OperationInfo* op = c.Type().FindOperation("GetParameter")) {
            cur = op->invoke(c, Value::Str(pname));
            if (cur.IsNone()) {
              if (error) *error = "no parameter " + pname + " in " + where;
              return false;
            }
            break;
          }
          if (error) *error = c.Type().name + " has no parameters";
          return false;
        }
        // The component's own field goes before everything else, then "object" and "enabled", then
        // the object's properties, and last the fields of the other components. A field added to a
        // component can therefore change what an existing path reads.
        if (FieldOfComponent(c, name, v)) {
          cur = v;
          break;
        }
        if (name == "object" || name == "gameObject") {
          cur = Value::Object(&c.Object());
          break;
        }
        if (name == "enabled") {
          cur = Value::Bool(c.IsEnabled());
          break;
        }
        if (ObjectProperty(c.Object(), name, v)) {
          cur = v;
          break;
        }
        bool found = false;
        for (Component* other : c.Object().Components()) {
          // The component itself is left out, as its fields were tried above.
          if (other != &c && FieldOfComponent(*other, name, v)) {
            cur = v;
            found = true;
            break;
          }
        }
        if (!found) {
          if (error) *error = c.Type().name + " has no field " + name;
          return false;
        }
        break;
      }
      case Value::Kind::Array:
        if (name == "count" || name == "Length" || name == "Count") {
          cur = Value::Int(static_cast<int64_t>(cur.Items().size()));
          break;
        }
        if (error) *error = "an array has only [i] and .count in " + where;
        return false;
      case Value::Kind::Vector: {
        static const std::string kAxes = "xyzw";
        static const std::string kChannels = "rgba";
        const auto& xs = cur.AsVector();
        if (name == "count") {
          cur = Value::Int(static_cast<int64_t>(xs.size()));
          break;
        }
        size_t idx = std::string::npos;
        // Only a single letter can name an element. The two sets share no letter, so "z" and "b"
        // both mean index 2, and "w" and "a" both mean index 3.
        if (name.size() == 1) {
          idx = kAxes.find(name[0]);
          if (idx == std::string::npos) idx = kChannels.find(name[0]);
        }
        // Also refuses a letter beyond the vector's length, such as z on one with two elements.
        if (idx == std::string::npos || idx >= xs.size()) {
          if (error) *error = "a vector has no '" + name + "' in " + where;
          return false;
        }
        cur = Value::Float(xs[idx]);
        break;
      }
      case Value::Kind::Material: {
        Material* m = cur.AsMaterial();
        if (name == "color")
          cur = ToValue(m->color);
        else if (name == "name")
          cur = Value::Str(m->name);
        else {
          if (error) *error = "a material has only .color and .name in " + where;
          return false;
        }
        break;
      }
      case Value::Kind::None:
        if (error) *error = "null reference before '" + name + "' in " + where;
        return false;
      default:
        if (error) *error = cur.ToString() + " has no field " + name + " in " + where;
        return false;
    }
  }
  out = cur;
  return true;
}

// The expected value's kind picks the rule, so the two sides cannot be swapped: an expected true
// accepts an actual 3, but an expected 3 does not go through that rule.
bool PathReader::Matches(const Value& actual, const Value& expected) {
  using K = Value::Kind;
  // An expected null holds only for a null reference, not for 0 or an empty string.
  if (expected.IsNone()) return actual.IsNullRef();
  switch (expected.GetKind()) {
    case K::Bool:
      if (actual.GetKind() == K::Bool) return actual.AsBool() == expected.AsBool();
      if (actual.GetKind() == K::Int) return (actual.AsInt() != 0) == expected.AsBool();
      return false;
    case K::Int:
    case K::Float:
      if (actual.IsNumber()) return NearlyEqual(actual.AsFloat(), expected.AsFloat());
      if (actual.GetKind() == K::Vector && actual.AsVector().size() == 1)
        return NearlyEqual(actual.AsVector()[0], expected.AsFloat());
      // A text that reads as a number is compared as one, so a label showing "12" satisfies an
      // unquoted 12. Quoting the expected value asks for the exact text instead.
      if (actual.GetKind() == K::String) {
        double d;
        return ParseDouble(actual.AsString(), d) && NearlyEqual(d, expected.AsFloat());
      }
      return false;
    case K::String: {
      const std::string& s = expected.AsString();
      switch (actual.GetKind()) {
        case K::String:
          return actual.AsString() == s;
        case K::Vector: {
          std::vector<float> xs;
          // The number of elements has to agree too: "1 0 0" does not match a colour with four
          // elements, even when its alpha is 1.
          if (!ParseFloats(s, xs) || xs.size() != actual.AsVector().size()) return false;
          for (size_t i = 0; i < xs.size(); ++i) {
            if (!NearlyEqual(xs[i], actual.AsVector()[i])) return false;
          }
          return true;
        }
        case K::Int:
        case K::Float:
        case K::Bool: {
          double d;
          if (ParseDouble(s, d)) return NearlyEqual(actual.AsFloat(), d);
          // The second condition matters for other words: without it "yes" would count as not
          // "true" and so match an actual false.
          if (actual.GetKind() == K::Bool) return (s == "true") == actual.AsBool() && (s == "true" || s == "false");
          return false;
        }
        case K::Object:
          return actual.AsObject() && actual.AsObject()->Name() == s;
        case K::Component:
          // A component is compared by the name of its object, not by its type. A null reference
          // matches no name.
          return actual.AsComponent() && actual.AsComponent().GetBase()->Object().Name() == s;
        case K::Material:
          return actual.AsMaterial() && actual.AsMaterial()->name == s;
        default:
          return false;
      }
    }
    default:
      return false;
  }
}

}  // namespace g22
