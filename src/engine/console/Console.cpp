/*
 * Turns lines of text into actions on a running world and into checks of its state, for scripts
 * and for single commands. A line is split into tokens, Check judges its shape without touching
 * the world, and Execute acts through the host, which supplies the world, the frames, the store
 * and the log. Operations and expectations share one way of finding objects and components by
 * name, and ReadPath walks from there to a Value that Matches compares with the expected one.
 * Between commands the console keeps a cursor into the log and the poses of objects it moved into
 * triggers, so the order of commands matters. Execute indexes tokens freely and so depends on
 * Check having passed first.
 */
#include "engine/console/Console.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/PrefStore.h"
#include "engine/Ui.h"
#include "engine/World.h"

namespace g22 {

namespace {

Console::Result Ok(std::string msg = {}) { return {true, std::move(msg)}; }
Console::Result Fail(std::string msg) { return {false, std::move(msg)}; }

// Succeeds only when strtod uses up the whole text, so "1.5" passes while "1.5x" and an empty
// string fail. The copy supplies the terminating zero that a string_view lacks. strtod also reads
// "inf", "nan" and hex, so those words count as numbers here. `out` is written even on failure and
// must then be ignored.
bool ParseDouble(std::string_view s, double& out) {
  std::string tmp(s);
  char* end = nullptr;
  out = std::strtod(tmp.c_str(), &end);
  return !tmp.empty() && end == tmp.c_str() + tmp.size();
}

// Base 10 throughout: "010" is 10, and "0x10" fails here because reading stops at the x. "3.0"
// fails as well, which is how ParseValue tells an integer from a float.
bool ParseInt(std::string_view s, int64_t& out) {
  std::string tmp(s);
  char* end = nullptr;
  out = std::strtoll(tmp.c_str(), &end, 10);
  return !tmp.empty() && end == tmp.c_str() + tmp.size();
}

// Numbers are separated by white space alone: "1 0 0 1" gives four floats, while "1,0,0" fails as
// one bad word. Text without a number is a failure, not an empty list. After a failure `out` may
// hold the numbers read before the bad word.
bool ParseFloats(std::string_view s, std::vector<float>& out) {
  std::istringstream in{std::string(s)};
  std::string part;
  out.clear();
  while (in >> part) {
    double d;
    if (!ParseDouble(part, d)) return false;
    out.push_back(static_cast<float>(d));
  }
  return !out.empty();
}

// Two tolerances, and meeting either is enough. The absolute 1e-4 governs small values; above a
// magnitude of 100 the relative one is wider, so around 5000 a difference of 0.005 still counts as
// equal.
bool NearlyEqual(double a, double b) {
  double diff = std::fabs(a - b);
  return diff <= 1e-4 || diff <= 1e-6 * std::max(std::fabs(a), std::fabs(b));
}

// A run of blanks is only remembered, then written as one space before the next visible character.
// Leading and trailing blanks therefore vanish: "  a \t b " becomes "a b".
std::string CollapseSpaces(std::string_view s) {
  std::string out;
  bool space = false;
  for (char c : s) {
    if (c == ' ' || c == '\t') {
      space = true;
      continue;
    }
    if (space && !out.empty()) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

// The part of a target or path before its field: "CarChoose", "gol:CarController", "tag:Cars:CarController".
struct Head {
  std::string object;     // empty for a bare component
  std::string component;  // empty for "@object"
};

}  // namespace

// Splits at white space and clears `out` first. On failure `out` may still hold the tokens before
// the bad one, so callers must look at the result before using it.
bool TokenizeLine(std::string_view line, std::vector<Token>& out, std::string* error) {
  out.clear();
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    // A comment starts only where a token would start, so `a#b` stays one word and a '#' inside
    // quotes is plain text.
    if (c == '#') break;
    Token t;
    if (c == '"') {
      // The flag is what later separates the string "3" from the number 3, and `expect "log" ...`
      // as a path from the keyword log. It is set only when the token begins with a quote. An
      // empty pair of quotes still yields a token, with empty text.
      t.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i];
        if (d == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
          t.text += line[i + 1];
          i += 2;
          continue;
        }
        if (d == '"') {
          closed = true;
          ++i;
          break;
        }
        t.text += d;
        ++i;
      }
      if (!closed) {
        if (error) *error = "unterminated string";
        return false;
      }
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '\n') {
        if (line[i] == '"') {
          // A quoted part inside a word, as in tag:"AI Car"; keep it as one token.
          size_t close = line.find('"', i + 1);
          if (close == std::string_view::npos) {
            if (error) *error = "unterminated string";
            return false;
          }
          // The quotes are dropped and the token goes on: tag:"AI Car":CarController becomes the
          // single token tag:AI Car:CarController, with `quoted` left false. Backslash escapes
          // have no meaning in this form; the next quote ends the part.
          t.text += line.substr(i + 1, close - i - 1);
          i = close + 1;
          continue;
        }
        t.text += line[i++];
      }
    }
    out.push_back(std::move(t));
  }
  return true;
}

Console::Console(ConsoleHost& host) : host_(host) {
  output = [](const std::string& s) { std::printf("%s\n", s.c_str()); };
  // Starts the cursor behind what is already logged, so the first `expect log` sees only lines
  // written after the console was made.
  logCursor_ = host_.GetLog().Count();
}

// Adding a name again replaces the earlier entry. Check and Execute both try the built-in commands
// first, so an entry named like one of those, such as "run", is not reached.
void Console::AddCommand(std::string name, int minArgs, int maxArgs, Command fn) {
  extras_[std::move(name)] = Extra{minArgs, maxArgs, std::move(fn)};
}

// ------------------------------------------------------------------ parsing

bool Console::ParseValue(const Token& t, Value& out) {
  // Quoting wins over content: "true" or "12" in quotes is a string, while the same words bare are
  // a Bool and an Int. The function returns true for whatever it is given, because a word that
  // fits nothing else becomes a string.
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
  // Tried before the float so that 3 becomes an Int and 3.0 a Float. A word such as 1e3 fails here
  // and is picked up as a Float below.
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

// Judges a line by its tokens alone, which lets RunScript refuse a script before its first command
// has changed anything. Some values are still checked only in Execute, such as the frame count of
// `step`.
bool Console::Check(const std::vector<Token>& t, std::string* error) const {
  // Counts include the command word itself, so need(2, 2) means exactly one argument. Calls put it
  // to the left of && so that the tokens indexed on the right are known to exist.
  auto need = [&](size_t lo, size_t hi) {
    if (t.size() < lo || t.size() > hi) {
      if (error) *error = "wrong number of arguments for '" + t[0].text + "'";
      return false;
    }
    return true;
  };
  auto number = [&](const Token& tok) {
    double d;
    // A quoted number is refused, so `run "2"` is an error although its text would parse.
    if (tok.quoted || !ParseDouble(tok.text, d)) {
      if (error) *error = "'" + tok.text + "' is not a number";
      return false;
    }
    return true;
  };
  if (t.empty()) return true;
  const std::string& cmd = t[0].text;
  if (cmd == "seed") return need(2, 2) && number(t[1]);
  if (cmd == "set") return need(3, 3);
  if (cmd == "run") return need(2, 2) && number(t[1]);
  if (cmd == "step") return need(1, 2);
  // The tokens are path, value and seconds. The value may be of whatever kind, so only the time
  // limit is checked as a number.
  if (cmd == "until") return need(4, 4) && number(t[3]);
  if (cmd == "restart") return need(1, 1);
  if (cmd == "call") return need(2, 3);
  if (cmd == "press") return need(2, 2);
  if (cmd == "type") return need(3, 3);
  if (cmd == "enter" || cmd == "leave") return need(3, 3);
  if (cmd == "key") {
    if (!need(3, 3)) return false;
    if (t[2].text != "down" && t[2].text != "up") {
      if (error) *error = "key needs 'down' or 'up'";
      return false;
    }
    return true;
  }
  // The number is the last token, because an axis name may be given as two bare words: `axis Mouse
  // X 0.5` has four tokens and `axis Fire 1` three.
  if (cmd == "axis") return need(3, 4) && number(t.back());
  if (cmd == "print") return need(2, 2);
  if (cmd == "pointer") return need(3, 3) && number(t[1]) && number(t[2]);
  if (cmd == "mouse") {
    if (!need(2, 3)) return false;
    if (t.back().text != "down" && t.back().text != "up") {
      if (error) *error = "mouse needs 'down' or 'up'";
      return false;
    }
    return true;
  }
  if (cmd == "expect") {
    // Has to come before t[1] is read; the other commands get this protection from need.
    if (t.size() < 2) {
      if (error) *error = "expect needs a path and a value";
      return false;
    }
    const std::string& what = t[1].text;
    // Keywords count only when bare. Quoting the word turns it into an ordinary path, so `expect
    // "log" x` falls through to the three-token form at the end.
    if (!t[1].quoted) {
      // Four tokens are `expect result TARGET.Op VALUE`; a fifth puts the operation's argument
      // before the value. Execute tells the two apart by the count alone.
      if (what == "result") return need(4, 5);
      if (what == "pref") {
        if (!need(5, 5)) return false;
        if (t[2].text != "int" && t[2].text != "float" && t[2].text != "string") {
          if (error) *error = "expect pref needs int, float or string";
          return false;
        }
        return true;
      }
      if (what == "nopref") return need(3, 3);
      if (what == "timescale") return need(3, 3) && number(t[2]);
      if (what == "log") return need(3, 3);
    }
    return need(3, 3);
  }
  auto it = extras_.find(cmd);
  if (it != extras_.end()) {
    // minArgs and maxArgs exclude the command word, unlike the bounds given to need.
    int args = static_cast<int>(t.size()) - 1;
    if (args < it->second.minArgs || args > it->second.maxArgs) {
      if (error) *error = "wrong number of arguments for '" + cmd + "'";
      return false;
    }
    return true;
  }
  if (error) *error = "unknown command '" + cmd + "'";
  return false;
}

// ------------------------------------------------------------------ resolution

GameObject* Console::ResolveObject(std::string_view spec) {
  World& w = W();
  // A tag finds active objects only and has no fallback. A plain name prefers an active object and
  // falls back to an inactive one, so a hidden object can still be inspected or shown by a
  // command.
  if (spec.rfind("tag:", 0) == 0) return w.FindWithTag(spec.substr(4));
  if (GameObject* o = w.Find(spec)) return o;
  return w.FindAny(spec);
}

GameObject* Console::ResolveTrigger(std::string_view spec) {
  World& w = W();
  if (spec.rfind("tag:", 0) == 0) return w.FindWithTag(spec.substr(4));
  if (GameObject* o = w.Find(spec)) return o;
  // A trigger may also be named by a component on it. This ranks between the two searches by name:
  // an active object carrying such a component wins over an inactive object whose name is the same
  // word. With several carriers, the first in scene order is taken.
  for (GameObject* o : w.AllObjects()) {
    if (o->ActiveInHierarchy() && o->GetComponentByName(spec) != nullptr) return o;
  }
  return w.FindAny(spec);
}

namespace {

// Splits "tag:Cars:CarController" / "gol:CarController" / "CarController" into object and component.
Head SplitHead(std::string_view spec) {
  Head h;
  size_t start = 0;
  // Skips the colon that belongs to "tag:" itself, so "tag:Cars:CarController" splits at the
  // second colon. The prefix stays in the object part because ResolveObject needs it to choose the
  // search by tag.
  if (spec.rfind("tag:", 0) == 0) start = 4;
  size_t colon = spec.find(':', start);
  if (colon == std::string_view::npos) {
    // Without a further colon, "tag:Cars" is an object with no component, which ResolveTarget
    // reports as an error, while a bare "CarController" is a component with no object.
    if (start == 4) {
      h.object = std::string(spec);
    } else {
      h.component = std::string(spec);
    }
  } else {
    h.object = std::string(spec.substr(0, colon));
    h.component = std::string(spec.substr(colon + 1));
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

Component* Console::ResolveTarget(std::string_view spec, std::string* error) {
  Head h = SplitHead(spec);
  World& w = W();
  if (!h.object.empty()) {
    GameObject* o = ResolveObject(h.object);
    if (o == nullptr) {
      if (error) *error = "no object '" + h.object + "'";
      return nullptr;
    }
    if (h.component.empty()) {
      if (error) *error = "'" + std::string(spec) + "' names no component";
      return nullptr;
    }
    Component* c = o->GetComponentByName(h.component);
    if (c == nullptr && error) *error = "object '" + h.object + "' has no component " + h.component;
    return c;
  }
  // For a bare component name the world's registered instance comes first, then the first active
  // object in scene order that has the component, then an inactive one. Changing this order would
  // change which of several components of the same name a script talks to.
  if (Component* c = w.GetInstanceByName(h.component)) return c;
  if (Component* c = FirstComponentNamed(w, h.component, true)) return c;
  if (Component* c = FirstComponentNamed(w, h.component, false)) return c;
  if (error) *error = "no component " + h.component;
  return nullptr;
}

namespace {

struct PathStep {
  enum class Kind { Field, Index, Component } kind;
  std::string name;
  int64_t index = 0;
};

// Cuts what follows the head of a path into steps: ".cars[2]:Body.color" gives field cars, index
// 2, component Body, field color. The text must be empty or begin with a separator, which ReadPath
// ensures by cutting right at one. `steps` is appended to, not cleared.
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
      // Only a whole base-10 integer is accepted between the brackets. A negative index passes
      // here and is refused by ReadPath, which knows what is being indexed.
      if (close == std::string_view::npos || !ParseInt(rest.substr(i + 1, close - i - 1), idx)) {
        if (error) *error = "bad index in path";
        return false;
      }
      steps.push_back({PathStep::Kind::Index, "", idx});
      i = close + 1;
    } else {
      // Reached when something other than a separator follows a closing bracket, as in "[2]x".
      if (error) *error = "unexpected '" + std::string(1, c) + "' in path";
      return false;
    }
  }
  return true;
}

// Returning false leaves `out` alone and tells ReadPath to go on to component fields. Plain
// "position", "scale" and "rotation" are the local values, so for a child object they differ from
// "worldPosition" and "worldRotation". Rotations are given as Euler angles.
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

bool Console::ReadPath(std::string_view path, Value& out, std::string* error) {
  // `cur` is the value reached so far: the head of the path sets it and each step replaces it.
  // `out` is assigned only after the last step, so a failed read leaves the caller's value as it
  // was.
  Value cur;
  std::string_view rest;
  if (!path.empty() && path[0] == '@') {
    // @OBJECT: the object name runs to the first '.', ':' or '[' (after "tag:TAG" when given).
    size_t start = 1;
    size_t nameStart = start;
    // Starting behind "tag:" keeps that colon from ending the name. In
    // "@tag:Cars:CarController.speed" the name is "tag:Cars" and the rest is
    // ":CarController.speed".
    if (path.substr(start).rfind("tag:", 0) == 0) nameStart = start + 4;
    size_t end = path.find_first_of(".:[", nameStart);
    std::string_view name = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    GameObject* o = ResolveObject(name);
    if (o == nullptr) {
      if (error) *error = "no object '" + std::string(name) + "'";
      return false;
    }
    cur = Value::Object(o);
    rest = end == std::string_view::npos ? std::string_view{} : path.substr(end);
  } else {
    // TARGET.field: the target ends at the first '.' after its object and component parts.
    size_t searchFrom = path.rfind("tag:", 0) == 0 ? 4 : 0;
    // Colons are left to ResolveTarget, so "gol:CarController.speed" is cut into the target
    // "gol:CarController" and the rest ".speed". The separator stays in `rest` because SplitSteps
    // reads the kind of step from it. A path without a '.' or '[' is refused; a bare object needs
    // the '@' form.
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
        cur = Value::Float(xs[static_cast<size_t>(s.index)]);
      } else {
        if (error) *error = "cannot index " + cur.ToString() + " in " + where;
        return false;
      }
      continue;
    }
    // Stops at a reference that points to nothing before the code below dereferences it. A plain
    // None is let through, since the switch has its own case for it.
    if (cur.IsNullRef() && cur.GetKind() != Value::Kind::None) {
      if (error) *error = "null reference before '" + s.name + "' in " + where;
      return false;
    }
    // ":Name" moves to another component of the same object. It works from a component as well as
    // from an object, so "@gol:A:B" ends at B.
    if (s.kind == PathStep::Kind::Component) {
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
          // "child" uses up two steps: the index that follows is taken here with ++k, so the loop
          // does not apply it again to the child.
          if (k + 1 >= steps.size() || steps[k + 1].kind != PathStep::Kind::Index) {
            if (error) *error = ".child needs [i] in " + where;
            return false;
          }
          int64_t i = steps[++k].index;
          // Negative numbers are turned away before the cast, because size_t would make -1 a huge
          // index.
          GameObject* ch = (i >= 0) ? o.Child(static_cast<size_t>(i)) : nullptr;
          if (ch == nullptr) {
            if (error) *error = "object '" + o.Name() + "' has no child " + std::to_string(i);
            return false;
          }
          cur = Value::Object(ch);
          break;
        }
        Value v;
        // Properties of the object are looked up before the fields of its components, so "@X.name"
        // is the object's name even if a component has a field called name. After that the first
        // component with such a field answers.
        if (ObjectProperty(o, name, v)) {
          cur = v;
          break;
        }
        // A widget's, source's or body's field read through its object ("@Counter.text").
        bool found = false;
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
        // `param` also takes the next step, which must be a field. "C.param.speed" first looks for
        // a field literally called "param.speed", then asks the GetParameter operation with
        // "speed" as a string; a None answer is reported as an unknown parameter.
        if (name == "param") {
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
        // The component's own fields come first and hide what follows: its object, its enabled
        // state, the object's properties and last the fields of its sibling components. So
        // "C.text" can be answered by a sibling when C has no such field.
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
        if (name.size() == 1) {
          // One letter names an element as an axis or as a colour channel: y and g both give index
          // 1. The bound check below refuses w or a on a vector of three.
          idx = kAxes.find(name[0]);
          if (idx == std::string::npos) idx = kChannels.find(name[0]);
        }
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

bool Console::Matches(const Value& actual, const Value& expected) {
  using K = Value::Kind;
  // Expecting null asks only whether the value is a null reference; the kind of `actual` does not
  // need to match.
  if (expected.IsNone()) return actual.IsNullRef();
  switch (expected.GetKind()) {
    case K::Bool:
      if (actual.GetKind() == K::Bool) return actual.AsBool() == expected.AsBool();
      // An integer stands for true when it is not zero, so a count of 2 matches `true`.
      if (actual.GetKind() == K::Int) return (actual.AsInt() != 0) == expected.AsBool();
      return false;
    case K::Int:
    case K::Float:
      if (actual.IsNumber()) return NearlyEqual(actual.AsFloat(), expected.AsFloat());
      if (actual.GetKind() == K::Vector && actual.AsVector().size() == 1)
        return NearlyEqual(actual.AsVector()[0], expected.AsFloat());
      // A text that shows a number can be compared with one: the string "12.0" matches 12, while
      // "12 km" does not, as it fails to parse as a whole.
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
          // A vector is expected as a quoted list such as "1 0 0 1". The count must be the same,
          // so a colour with four channels does not match "1 0 0".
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
          // Reached with quoted numbers and bare words, since bare numbers arrive as Int or Float.
          // A Bool also accepts the quoted words "true" and "false"; other words fail instead of
          // counting as false.
          if (ParseDouble(s, d)) return NearlyEqual(actual.AsFloat(), d);
          if (actual.GetKind() == K::Bool) return (s == "true") == actual.AsBool() && (s == "true" || s == "false");
          return false;
        }
        case K::Object:
          // References are compared by the name of the object they point to, and a component by
          // the name of the object carrying it, so two objects of the same name cannot be told
          // apart here. A null reference does not match a name.
          return actual.AsObject() && actual.AsObject()->Name() == s;
        case K::Component:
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

// ------------------------------------------------------------------ execution

void Console::Frames(int count) {
  // Console frames have one fixed length, so a script's timing depends on its frame count and not
  // on how fast it runs. A count of zero or less runs none.
  for (int i = 0; i < count; ++i) host_.Frame(kFrameSeconds);
}

// Frees what a command marked as destroyed. A frame does this at its end, but the next command may
// come before one has run.
void Console::AfterCommand() { W().FlushDestroyed(); }

Console::Result Console::Call(std::string_view targetOp, const std::optional<Token>& arg, Value* returned) {
  // The last dot separates the operation, so earlier dots stay in the target. A leading or
  // trailing dot leaves one side empty and is refused.
  size_t dot = targetOp.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == targetOp.size()) {
    return Fail("'" + std::string(targetOp) + "' is not TARGET.Operation");
  }
  std::string error;
  Component* c = ResolveTarget(targetOp.substr(0, dot), &error);
  if (c == nullptr) return Fail(error);
  std::string opName(targetOp.substr(dot + 1));
  const OperationInfo* op = c->Type().FindOperation(opName);
  if (op == nullptr) return Fail(c->Type().name + " has no operation " + opName);
  Value a;
  if (op->arg == ArgKind::None) {
    if (arg) return Fail(opName + " takes no argument");
  } else {
    if (!arg) return Fail(opName + " needs an argument");
    // The declared argument kind decides how the token is converted. Numbers serve for Bool, Int
    // and Float alike; a string takes the token's raw text, so 12 arrives as "12" and null as the
    // word "null".
    Value parsed;
    ParseValue(*arg, parsed);
    switch (op->arg) {
      case ArgKind::Bool:
        if (parsed.GetKind() != Value::Kind::Bool && !parsed.IsNumber()) return Fail(opName + " needs true or false");
        a = Value::Bool(parsed.AsBool());
        break;
      case ArgKind::Int:
        if (!parsed.IsNumber()) return Fail(opName + " needs an integer, got " + arg->text);
        a = Value::Int(parsed.AsInt());
        break;
      case ArgKind::Float:
        if (!parsed.IsNumber()) return Fail(opName + " needs a number, got " + arg->text);
        a = Value::Float(parsed.AsFloat());
        break;
      case ArgKind::String:
        a = Value::Str(arg->text);
        break;
      case ArgKind::Color: {
        std::vector<float> xs;
        if (!ParseFloats(arg->text, xs) || xs.size() < 3) return Fail(opName + " needs a colour like \"1 0 0 1\"");
        // Three channels mean an opaque colour: "1 0 0" becomes 1 0 0 1.
        if (xs.size() == 3) xs.push_back(1.0f);
        a = Value::Vector(xs);
        break;
      }
      case ArgKind::None:
        break;
    }
  }
  Value r = op->invoke(*c, a);
  if (returned) *returned = r;
  AfterCommand();
  return Ok();
}

Console::Result Console::Press(std::string_view object) {
  GameObject* o = nullptr;
  // A name with a dot is read as a path, such as a component's field that refers to a button. A
  // leading '@' switches that off and takes the rest as an object name, which is the way to press
  // an object whose own name contains a dot.
  if (object.find('.') != std::string_view::npos && object[0] != '@') {
    Value v;
    std::string error;
    if (!ReadPath(object, v, &error)) return Fail(error);
    if (v.GetKind() == Value::Kind::Object)
      o = v.AsObject().Get();
    else if (v.GetKind() == Value::Kind::Component && v.AsComponent())
      o = &v.AsComponent().GetBase()->Object();
  } else {
    o = ResolveObject(object[0] == '@' ? object.substr(1) : object);
  }
  if (o == nullptr) return Fail("no object '" + std::string(object) + "'");
  // A press on a button's label or icon presses the button, as a pointer on it would.
  Button* b = nullptr;
  // Climbs from the object itself towards the root and stops at the first button found, so with
  // nested buttons the innermost one is pressed.
  for (GameObject* p = o; p != nullptr && b == nullptr; p = p->Parent()) b = p->GetComponent<Button>();
  if (b == nullptr) return Fail("object '" + o->Name() + "' has no button");
  o = &b->Object();
  if (!o->ActiveInHierarchy()) {
    // Only a note: Click is still called and the command still succeeds. A script that relies on
    // the press having an effect must check it with an expectation.
    output("note: '" + o->Name() + "' is hidden; the press does nothing");
  } else if (!b->interactable) {
    output("note: '" + o->Name() + "' is not interactable; the press does nothing");
  }
  b->Click();
  AfterCommand();
  return Ok();
}

Console::Result Console::EnterOrLeave(std::string_view objectSpec, std::string_view triggerSpec, bool enter) {
  GameObject* o = ResolveObject(objectSpec);
  if (o == nullptr) return Fail("no object '" + std::string(objectSpec) + "'");
  GameObject* trig = ResolveTrigger(triggerSpec);
  if (trig == nullptr) return Fail("no trigger '" + std::string(triggerSpec) + "'");
  World& w = W();
  // The trigger's own position and half extents of 1 stand in when the physics layer gives no box.
  // Without a physics layer nothing could report the overlap, so that ends the command at once.
  Vec3 center = trig->WorldPosition(), half{1, 1, 1};
  if (w.Physics() == nullptr || !w.Physics()->VolumeBounds(*trig, center, half)) {
    if (w.Physics() == nullptr) return Fail("this world has no physics to report triggers");
  }
  // The root is moved, not the object, so the whole hierarchy keeps its arrangement. Shifting the
  // root by the object's distance to a point puts the object exactly on that point.
  GameObject& root = o->Root();
  ObjectRef objRef(o), trigRef(trig);
  // The key is built from the words as typed. A `leave` finds the saved pose only if it names both
  // sides as the `enter` did; another name for the same object leads to the move aside below.
  std::string key = std::string(objectSpec) + "|" + std::string(triggerSpec);
  if (enter) {
    // Already inside means success without a move, and no pose is saved. A later `leave` then has
    // no pose from this command to return to.
    if (w.IsOverlapping(*o, *trig)) return Ok();
    // Keeps one pose per key, so a repeated `enter` replaces the pose of an earlier one that had
    // no matching `leave`.
    savedPoses_.erase(
        std::remove_if(savedPoses_.begin(), savedPoses_.end(), [&](const SavedPose& p) { return p.object == key; }),
        savedPoses_.end());
    savedPoses_.push_back({key, root.WorldPosition(), root.WorldRotation()});
    Vec3 offset = center - o->WorldPosition();
    root.SetWorldPosition(root.WorldPosition() + offset);
  } else {
    if (!w.IsOverlapping(*o, *trig)) return Ok();
    auto it = std::find_if(savedPoses_.begin(), savedPoses_.end(), [&](const SavedPose& p) { return p.object == key; });
    if (it != savedPoses_.end()) {
      root.SetWorldPosition(it->position);
      root.SetWorldRotation(it->rotation);
      savedPoses_.erase(it);
    } else {
      // Without a saved pose the object goes aside along x, far enough to clear the box: half
      // extents of 1 put it 1 + 1 + 20 = 22 units from the centre.
      Vec3 away = center + Vec3{half.x + half.z + 20.0f, 0, 0} - o->WorldPosition();
      root.SetWorldPosition(root.WorldPosition() + away);
    }
  }
  // Step until the physics has reported it (a few frames at most; give up after five seconds).
  for (int i = 0; i < 300; ++i) {
    Frames(1);
    // Handles are resolved again after each frame, because game code run by the frame may destroy
    // either object or reload the scene. Raw pointers kept from before the loop could then point
    // to freed objects.
    GameObject* oo = objRef.Get();
    GameObject* tt = trigRef.Get();
    if (oo == nullptr || tt == nullptr) return Fail("the object or the trigger went away while moving");
    bool inside = W().IsOverlapping(*oo, *tt);
    if (inside == enter) return Ok();
  }
  return Fail(std::string(enter ? "entry into '" : "leaving of '") + std::string(triggerSpec) + "' by '" +
              std::string(objectSpec) + "' was not reported");
}

Console::Result Console::ExpectPath(std::string_view path, const Token& valueTok) {
  Value actual, expected;
  std::string error;
  if (!ReadPath(path, actual, &error)) return Fail(error);
  ParseValue(valueTok, expected);
  if (Matches(actual, expected)) return Ok();
  return Fail("expected " + std::string(path) + " = " +
              (valueTok.quoted ? "\"" + valueTok.text + "\"" : valueTok.text) + ", got " + actual.ToString());
}

Console::Result Console::ExpectPref(const std::vector<Token>& t) {
  const std::string& type = t[2].text;
  const std::string& key = t[3].text;
  PrefStore& store = host_.Store();
  Value actual;
  if (type == "int")
    actual = Value::Int(store.GetInt(key));
  else if (type == "float")
    actual = Value::Float(store.GetFloat(key));
  else
    actual = Value::Str(store.GetString(key));
  Value expected;
  // The string case skips ParseValue so that the comparison is by exact text. Read as a number, an
  // expected 5 would also match a stored "05".
  if (type == "string")
    expected = Value::Str(t[4].text);
  else
    ParseValue(t[4], expected);
  if (Matches(actual, expected)) return Ok();
  std::string stored = store.Has(key) ? "" : " (the key was never written)";
  return Fail("expected pref " + type + " " + key + " = " + t[4].text + ", got " + actual.ToString() + stored);
}

Console::Result Console::ExpectLog(const std::string& line) {
  Log& log = host_.GetLog();
  size_t n = log.Count();
  std::string want = CollapseSpaces(line);
  for (size_t i = logCursor_; i < n; ++i) {
    std::string got = log.Line(i);
    if (got == line || CollapseSpaces(got) == want) {
      logCursor_ = i + 1;
      return Ok();
    }
  }
  std::string recent;
  for (size_t i = n > 5 ? std::max(logCursor_, n - 5) : logCursor_; i < n; ++i) recent += "\n    " + log.Line(i);
  return Fail("expected log line \"" + line + "\" since the previous expect log" +
              (recent.empty() ? std::string(", nothing was logged") : ", last lines:" + recent));
}

Console::Result Console::Until(std::string_view path, const Token& valueTok, double seconds) {
  Value expected;
  ParseValue(valueTok, expected);
  // Rounds up to whole frames. The small subtraction absorbs floating-point error, so a quotient
  // of 120.0000000001 gives 120 frames and not 121.
  int maxFrames = static_cast<int>(std::ceil(seconds / kFrameSeconds - 1e-9));
  Value actual;
  std::string error;
  for (int i = 0;; ++i) {
    error.clear();
    // Tested before the first frame, so a condition that already holds costs no time; with a limit
    // of zero this is the only test. A path that cannot be read yet is not a failure, which allows
    // waiting for an object to appear. Clearing the error each round means only the last one is
    // reported.
    if (ReadPath(path, actual, &error) && Matches(actual, expected)) return Ok();
    if (i >= maxFrames) break;
    Frames(1);
  }
  if (!error.empty()) return Fail("until " + std::string(path) + ": " + error);
  return Fail("until " + std::string(path) + " = " + valueTok.text + " did not hold within " + std::to_string(seconds) +
              " s; got " + actual.ToString());
}

Console::Result Console::Execute(const std::vector<Token>& t) {
  if (t.empty()) return Ok();
  std::string error;
  // RunScript has checked its lines already, but ExecuteLine comes here straight from the
  // tokenizer. The branches below index tokens without further tests and rely on this.
  if (!Check(t, &error)) return Fail(error);
  const std::string& cmd = t[0].text;
  World& w = W();
  if (cmd == "seed") {
    int64_t s = 0;
    ParseInt(t[1].text, s);
    host_.Seed(static_cast<uint64_t>(s));
    return Ok();
  }
  if (cmd == "set") {
    if (!host_.SetSetting(t[1].text, t[2].text, &error)) return Fail(error);
    return Ok();
  }
  if (cmd == "run") {
    double s = 0;
    ParseDouble(t[1].text, s);
    // A partial frame counts as a whole one, less a small margin for rounding error, and a
    // negative time runs nothing.
    Frames(std::max(0, static_cast<int>(std::ceil(s / kFrameSeconds - 1e-6))));
    return Ok();
  }
  if (cmd == "step") {
    int64_t n = 1;
    if (t.size() > 1 && !ParseInt(t[1].text, n)) return Fail("step takes a frame count");
    Frames(static_cast<int>(n));
    return Ok();
  }
  if (cmd == "until") {
    double s = 0;
    ParseDouble(t[3].text, s);
    return Until(t[1].text, t[2], s);
  }
  if (cmd == "restart") {
    host_.Restart();
    // Saved poses belong to the time before the restart. If they stayed, a later `leave` could put
    // an object back to a place from the earlier game.
    savedPoses_.clear();
    return Ok();
  }
  if (cmd == "call") {
    std::optional<Token> arg;
    if (t.size() == 3) arg = t[2];
    return Call(t[1].text, arg, nullptr);
  }
  if (cmd == "press") return Press(t[1].text);
  if (cmd == "type") {
    GameObject* o = ResolveObject(t[1].text);
    if (o == nullptr) return Fail("no object '" + t[1].text + "'");
    auto* f = o->GetComponent<InputField>();
    if (f == nullptr) return Fail("object '" + o->Name() + "' has no input field");
    f->SetText(t[2].text);
    AfterCommand();
    return Ok();
  }
  if (cmd == "enter" || cmd == "leave") return EnterOrLeave(t[1].text, t[2].text, cmd == "enter");
  if (cmd == "key") {
    w.GetInput().SetKey(t[1].text, t[2].text == "down");
    return Ok();
  }
  if (cmd == "axis") {
    std::string name = t[1].text;
    // Joins the bare words between the command and the number with a space, so `axis Mouse X 0.5`
    // sets "Mouse X", the same as `axis "Mouse X" 0.5`.
    for (size_t i = 2; i + 1 < t.size(); ++i) name += " " + t[i].text;
    double v = 0;
    ParseDouble(t.back().text, v);
    w.GetInput().SetAxis(name, static_cast<float>(v));
    return Ok();
  }
  if (cmd == "pointer") {
    double x = 0, y = 0;
    ParseDouble(t[1].text, x);
    ParseDouble(t[2].text, y);
    w.GetInput().SetPointer({static_cast<float>(x), static_cast<float>(y), 0});
    return Ok();
  }
  if (cmd == "mouse") {
    int64_t button = 0;
    // `mouse down` without a number means button 0.
    if (t.size() == 3 && !ParseInt(t[1].text, button)) return Fail("mouse takes a button number");
    w.GetInput().SetMouseButton(static_cast<int>(button), t.back().text == "down");
    return Ok();
  }
  if (cmd == "print") {
    Value v;
    if (!ReadPath(t[1].text, v, &error)) return Fail(error);
    std::string line = t[1].text + " = " + v.ToString();
    output(line);
    return Ok(line);
  }
  if (cmd == "expect") {
    const std::string& what = t[1].text;
    if (!t[1].quoted) {
      if (what == "result") {
        std::optional<Token> arg;
        if (t.size() == 5) arg = t[3];
        // A property that reads as a field and writes as an operation ("Color") answers as its field.
        if (!arg) {
          size_t dot = t[2].text.rfind('.');
          std::string err;
          Component* c =
              dot == std::string::npos ? nullptr : ResolveTarget(std::string_view(t[2].text).substr(0, dot), &err);
          const OperationInfo* op = c ? c->Type().FindOperation(t[2].text.substr(dot + 1)) : nullptr;
          // Called without an argument, such an operation could only fail in Call, so the field of
          // the same name is read instead. This applies only when the operation takes an argument
          // and the field exists.
          if (op != nullptr && op->arg != ArgKind::None && c->Type().FindField(t[2].text.substr(dot + 1)) != nullptr) {
            return ExpectPath(t[2].text, t.back());
          }
        }
        Value r;
        // The operation really runs, with its effects on the game, and it runs once per `expect
        // result`. If it cannot be called, that error is reported instead of a mismatch.
        Result res = Call(t[2].text, arg, &r);
        if (!res.ok) return res;
        Value expected;
        ParseValue(t.back(), expected);
        if (Matches(r, expected)) return Ok();
        return Fail("expected " + t[2].text + " to return " + t.back().text + ", got " + r.ToString());
      }
      if (what == "pref") return ExpectPref(t);
      if (what == "nopref") {
        if (!host_.Store().Has(t[2].text)) return Ok();
        return Fail("expected no pref " + t[2].text + ", but it holds a value");
      }
      if (what == "timescale") {
        double s = 0;
        ParseDouble(t[2].text, s);
        if (NearlyEqual(w.TimeScale(), s)) return Ok();
        return Fail("expected timescale " + t[2].text + ", got " + std::to_string(w.TimeScale()));
      }
      if (what == "log") return ExpectLog(t[2].text);
    }
    return ExpectPath(t[1].text, t[2]);
  }
  auto it = extras_.find(cmd);
  if (it != extras_.end()) {
    // The handler gets its arguments without the command word, which is how minArgs and maxArgs
    // were counted. Marked objects are freed after it whether it succeeded or not.
    std::vector<Token> args(t.begin() + 1, t.end());
    Result r = it->second.fn(*this, args);
    AfterCommand();
    return r;
  }
  return Fail("unknown command '" + cmd + "'");
}

Console::Result Console::ExecuteLine(std::string_view line) {
  std::vector<Token> tokens;
  std::string error;
  if (!TokenizeLine(line, tokens, &error)) return Fail(error);
  return Execute(tokens);
}

// Works in two passes: the whole text is tokenized and checked, and only then does the first
// command run. Returns 2 when lines are malformed, with all of them in the report, 1 at the first
// command that fails, and 0 when the script holds. `report` may be null.
int Console::RunScript(std::string_view text, std::string_view fileName, std::string* report) {
  std::vector<ScriptLine> lines;
  int number = 0;
  size_t pos = 0;
  std::string parseErrors;
  // With <= a text that is empty or ends in a newline yields one last empty line, which adds no
  // command. A '\r' before the newline needs no care here, because the tokenizer treats it as
  // white space.
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view raw = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    // Counts blank and comment lines too, so the numbers in messages agree with what an editor
    // shows.
    ++number;
    ScriptLine sl;
    sl.number = number;
    std::string error;
    if (!TokenizeLine(raw, sl.tokens, &error) || !Check(sl.tokens, &error)) {
      parseErrors += std::string(fileName) + ":" + std::to_string(number) + ": " + error + "\n";
    } else if (!sl.tokens.empty()) {
      lines.push_back(std::move(sl));
    }
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  if (!parseErrors.empty()) {
    if (report) *report = parseErrors;
    return 2;
  }
  int run = 0;
  for (const ScriptLine& sl : lines) {
    Result r = Execute(sl.tokens);
    ++run;
    if (!r.ok) {
      // The first failure ends the script, since later commands may build on what this one was
      // meant to bring about.
      if (report) *report = std::string(fileName) + ":" + std::to_string(sl.number) + ": " + r.message + "\n";
      return 1;
    }
  }
  if (report) *report = std::string(fileName) + ": " + std::to_string(run) + " commands, all held\n";
  return 0;
}

}  // namespace g22
