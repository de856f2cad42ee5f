// The engine's commands: each one entry of the console's table, with its arguments, help and function.
#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/PrefStore.h"
#include "engine/Ui.h"
#include "engine/World.h"
#include "engine/console/Console.h"

namespace g22 {

using console::ParseDouble;
using console::ParseFloats;
using console::ParseInt;
using Result = Console::Result;

namespace {

Result Ok(std::string msg = {}) { return {true, std::move(msg)}; }
Result Fail(std::string msg) { return {false, std::move(msg)}; }

// Equal when the difference is within 0.0001, or within a millionth of the larger value. The first
// covers numbers near zero, the second large ones: 1000000 and 1000000.5 differ by 0.5, which is
// less than the 1 allowed. NaN equals nothing, itself included.
bool NearlyEqual(double a, double b) {
  double diff = std::fabs(a - b);
  return diff <= 1e-4 || diff <= 1e-6 * std::max(std::fabs(a), std::fabs(b));
}

// Turns each run of spaces and tabs into one space and drops those at the ends: "  a \t b "
// becomes "a b". A space is written only when a further character follows, which is why none is
// left at the end.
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
// Splits targetOp at its last dot, so "gol:CarController.Stop" gives the target
// "gol:CarController" and the operation "Stop". The argument is converted to the kind the
// operation declares before it is invoked, so a wrong word fails with a message and the component
// is not touched. `returned` may be null, as it is for the `call` command; `expect result` passes
// a Value to compare.
Result Call(Console& con, std::string_view targetOp, const std::optional<Token>& arg, Value* returned) {
  size_t dot = targetOp.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == targetOp.size()) {
    return Fail("'" + std::string(targetOp) + "' is not TARGET.Operation");
  }
  std::string error;
  Component* c = con.ResolveTarget(targetOp.substr(0, dot), &error);
  if (c == nullptr) return Fail(error);
  std::string opName(targetOp.substr(dot + 1));
  const OperationInfo* op = c->Type().FindOperation(opName);
  if (op == nullptr) return Fail(c->Type().name + " has no operation " + opName);
  Value a;
  // An argument is refused here rather than ignored, so a script line that passes one by mistake
  // fails instead of seeming to work.
  if (op->arg == ArgKind::None) {
    if (arg) return Fail(opName + " takes no argument");
  } else {
    if (!arg) return Fail(opName + " needs an argument");
    Value parsed;
    // ParseValue keeps the difference between 5 and "5": the quoted one becomes a string, which
    // the Bool, Int and Float cases below then refuse.
    PathReader::ParseValue(*arg, parsed);
    switch (op->arg) {
      case ArgKind::Bool:
        if (parsed.GetKind() != Value::Kind::Bool && !parsed.IsNumber()) return Fail(opName + " needs true or false");
        a = Value::Bool(parsed.AsBool());
        break;
      case ArgKind::Int: {
        // The operation takes an int: a number beyond it (or not a number at all) is refused, not wrapped.
        double d = parsed.IsNumber() ? parsed.AsFloat() : NAN;
        // The range is tested on the double, before the cast, because converting an out-of-range
        // double to an integer is undefined. -2147483648 passes, while 2147483647.5 is already too
        // large. NAN stands for "not a number at all" and fails isfinite.
        if (!std::isfinite(d) || d < -2147483648.0 || d > 2147483647.0)
          return Fail(opName + " needs an integer, got " + arg->text);
        // The cast cuts a fraction toward zero: 2.9 becomes 2 and -2.9 becomes -2. A word that
        // already parsed as an Int is passed on unchanged.
        a = parsed.GetKind() == Value::Kind::Int ? parsed : Value::Int(static_cast<int64_t>(d));
        break;
      }
      case ArgKind::Float: {
        double d = parsed.IsNumber() ? parsed.AsFloat() : NAN;
        // The bound is the largest finite float, so 1e39 is refused although it is a valid double.
        if (!std::isfinite(d) || std::fabs(d) > 3.4028234663852886e38)
          return Fail(opName + " needs a finite number, got " + arg->text);
        a = Value::Float(d);
        break;
      }
      case ArgKind::String:
        // Takes the token's text and not the parsed value, so an unquoted 5 or true reaches a
        // string operation as the text "5" or "true".
        a = Value::Str(arg->text);
        break;
      case ArgKind::Color: {
        std::vector<float> xs;
        if (!ParseFloats(arg->text, xs) || xs.size() < 3) return Fail(opName + " needs a colour like \"1 0 0 1\"");
        // Three numbers get an alpha of 1: "1 0 0" is passed as 1 0 0 1. More than four numbers
        // are not cut here.
        if (xs.size() == 3) xs.push_back(1.0f);
        a = Value::Vector(xs);
        break;
      }
      case ArgKind::None:
        break;
    }
  }
  // For an operation without an argument, `a` is still the default Value. `op` belongs to the
  // component's type, so the instance has to be passed along.
  Value r = op->invoke(*c, a);
  if (returned) *returned = r;
    return Ok();
}

// Accepts an object name, "@name", or a dotted path whose value is an object or a component.
// Expects a non-empty string, since it looks at object[0]; the command's check makes sure of that
// through Named.
Result Press(Console& con, std::string_view object) {
  GameObject* o = nullptr;
  // A leading '@' turns path reading off: "@Menu.Play" looks for an object called "Menu.Play",
  // while "Menu.Play" is read as the field Play of a component Menu.
  if (object.find('.') != std::string_view::npos && object[0] != '@') {
    Value v;
    std::string error;
    if (!con.ReadPath(object, v, &error)) return Fail(error);
    if (v.GetKind() == Value::Kind::Object)
      o = v.AsObject().Get();
    else if (v.GetKind() == Value::Kind::Component && v.AsComponent())
      o = &v.AsComponent().GetBase()->Object();
  } else {
    // Only the '@' is dropped, so "@tag:Shop" and "tag:Shop" both reach ResolveObject as
    // "tag:Shop".
    o = con.ResolveObject(object[0] == '@' ? object.substr(1) : object);
  }
  // Also reached when the path was read without an error but holds a null reference or a value
  // that is neither an object nor a component.
  if (o == nullptr) return Fail("no object '" + std::string(object) + "'");
  // A press on a button's label or icon presses the button, as a pointer on it would.
  Button* b = nullptr;
  // Climbs from the object itself toward the root and stops at the nearest button, so a button
  // nested in another one wins over the outer one.
  for (GameObject* p = o; p != nullptr && b == nullptr; p = p->Parent()) b = p->GetComponent<Button>();
  if (b == nullptr) return Fail("object '" + o->Name() + "' has no button");
  // From here on `o` is the button's own object, which may be a parent of the one that was named,
  // so the notes below name what is really pressed.
  o = &b->Object();
  // These cases only write a note. Click is called all the same and the command succeeds, so a
  // script that has to know whether the press worked must follow it with an `expect`.
  if (!o->ActiveInHierarchy()) {
    con.output("note: '" + o->Name() + "' is hidden; the press does nothing");
  } else if (!b->interactable) {
    con.output("note: '" + o->Name() + "' is not interactable; the press does nothing");
  }
  b->Click();
    return Ok();
}

// Teleports the object and then runs frames until IsOverlapping agrees with `enter`. An `enter`
// remembers where the root stood, and a later `leave` with the same two names puts it back there.
// When the wanted state already holds, it returns at once without moving anything or running a
// frame.
Result EnterOrLeave(Console& con, std::string_view objectName, std::string_view triggerName, bool enter) {
  GameObject* o = con.ResolveObject(objectName);
  if (o == nullptr) return Fail("no object '" + std::string(objectName) + "'");
  GameObject* trig = con.ResolveTrigger(triggerName);
  if (trig == nullptr) return Fail("no trigger '" + std::string(triggerName) + "'");
  World& w = con.W();
  Vec3 center = trig->WorldPosition(), half{1, 1, 1};
  // A false from VolumeBounds is a failure only when there is no physics at all. Otherwise the
  // move goes on with `center` and `half`, which start out as the trigger's position and one unit
  // each way.
  if (w.Physics() == nullptr || !w.Physics()->VolumeBounds(*trig, center, half)) {
    if (w.Physics() == nullptr) return Fail("this world has no physics to report triggers");
  }
  // The root is moved, not the object, so that a part deep in a hierarchy, such as a collider
  // under a car, takes the whole hierarchy along instead of being torn from it.
  GameObject& root = o->Root();
  // The frames run below can destroy either object, so the loop asks these references again each
  // time instead of using the raw pointers.
  ObjectRef objRef(o), trigRef(trig);
  // The key is made of the names as typed. A `leave` finds the saved pose only when it spells both
  // names as the `enter` did.
  std::string key = std::string(objectName) + "|" + std::string(triggerName);
  if (enter) {
    if (w.IsOverlapping(*o, *trig)) return Ok();
    // Drops an older pose of the same pair first, so there is at most one entry for each key and
    // `leave` cannot go back to an outdated place.
    con.SavedPoses().erase(
        std::remove_if(con.SavedPoses().begin(), con.SavedPoses().end(), [&](const Console::SavedPose& p) { return p.object == key; }),
        con.SavedPoses().end());
    // Has to come before the move below; after it, the pose saved would be the one inside the
    // trigger.
    con.SavedPoses().push_back({key, root.WorldPosition(), root.WorldRotation()});
    // The offset is measured from the object but applied to the root. With the trigger's center at
    // x 10, the object at 3 and the root at 1, the offset is 7: the root goes to 8 and the object,
    // carried along, lands on 10.
    Vec3 offset = center - o->WorldPosition();
    root.SetWorldPosition(root.WorldPosition() + offset);
  } else {
    if (!w.IsOverlapping(*o, *trig)) return Ok();
    auto it = std::find_if(con.SavedPoses().begin(), con.SavedPoses().end(), [&](const Console::SavedPose& p) { return p.object == key; });
    if (it != con.SavedPoses().end()) {
      root.SetWorldPosition(it->position);
      root.SetWorldRotation(it->rotation);
      // The pose is used once. A second `leave` without an `enter` in between takes the branch
      // below.
      con.SavedPoses().erase(it);
    } else {
      // With no saved pose, the object is put beside the trigger along x, well past its bounds.
      // For a center at x 10 and a half size of 1 on each axis, it goes to 10 + 1 + 1 + 20 = 32,
      // level with the center in y and z.
      Vec3 away = center + Vec3{half.x + half.z + 20.0f, 0, 0} - o->WorldPosition();
      root.SetWorldPosition(root.WorldPosition() + away);
    }
  }
  // Step until the physics has reported it (a few frames at most; give up after five seconds).
  for (int i = 0; i < 300; ++i) {
    // The frame comes before the test, so after a move at least one frame is run and the game's
    // own code has had a chance to react when the command returns.
    con.Frames(1);
    GameObject* oo = objRef.Get();
    GameObject* tt = trigRef.Get();
    if (oo == nullptr || tt == nullptr) return Fail("the object or the trigger went away while moving");
    bool inside = con.W().IsOverlapping(*oo, *tt);
    if (inside == enter) return Ok();
  }
  return Fail(std::string(enter ? "entry into '" : "leaving of '") + std::string(triggerName) + "' by '" +
              std::string(objectName) + "' was not reported");
}

// Compares once, at the present moment, and runs no frame; Until is the variant that waits.
Result ExpectPath(Console& con, std::string_view path, const Token& valueTok) {
  Value actual, expected;
  std::string error;
  if (!con.ReadPath(path, actual, &error)) return Fail(error);
  PathReader::ParseValue(valueTok, expected);
  if (PathReader::Matches(actual, expected)) return Ok();
  // The message keeps the quotes the script used, because "5" and 5 are matched by different rules
  // and the difference may be the reason for the failure.
  return Fail("expected " + std::string(path) + " = " +
              (valueTok.quoted ? "\"" + valueTok.text + "\"" : valueTok.text) + ", got " + actual.ToString());
}

// The indices count the whole line: t[0] is "expect", t[1] "pref", t[2] the type, t[3] the key and
// t[4] the value. RunExpect puts the first word back before it calls this.
Result ExpectPref(Console& con, const std::vector<Token>& t) {
  const std::string& type = t[2].text;
  const std::string& key = t[3].text;
  PrefStore& store = con.Host().Store();
  Value actual;
  if (type == "int")
    actual = Value::Int(store.GetInt(key));
  else if (type == "float")
    actual = Value::Float(store.GetFloat(key));
  else
    actual = Value::Str(store.GetString(key));
  Value expected;
  // For a string the text is taken as written, without ParseValue. Otherwise 007 would become a
  // number and match a stored "7", and null would become a null value.
  if (type == "string")
    expected = Value::Str(t[4].text);
  else
    PathReader::ParseValue(t[4], expected);
  if (PathReader::Matches(actual, expected)) return Ok();
  // A getter gives a value for a missing key too, so the message says when the value shown was not
  // stored at all.
  std::string stored = store.Has(key) ? "" : " (the key was never written)";
  return Fail("expected pref " + type + " " + key + " = " + t[4].text + ", got " + actual.ToString() + stored);
}

// Searches forward from the log cursor and, on a match, moves the cursor just past it. Lines
// skipped on the way are used up: with A, B, C logged, expecting B and then C holds, but expecting
// B and then A fails. A failed search leaves the cursor where it was.
Result ExpectLog(Console& con, const std::string& line) {
  Log& log = con.Host().GetLog();
  size_t n = log.Count();
  std::string want = CollapseSpaces(line);
  for (size_t i = con.LogCursor(); i < n; ++i) {
    std::string got = log.Line(i);
    // The second comparison forgives runs of spaces and tabs, as well as those at either end, on
    // both sides.
    if (got == line || CollapseSpaces(got) == want) {
      con.LogCursor() = i + 1;
      return Ok();
    }
  }
  std::string recent;
  // Shows at most the last five lines, and none from before the cursor: with 12 lines and the
  // cursor at 3 it starts at 7, with the cursor at 9 it starts at 9. The n > 5 test keeps the
  // unsigned n - 5 from wrapping round.
  for (size_t i = n > 5 ? std::max(con.LogCursor(), n - 5) : con.LogCursor(); i < n; ++i) recent += "\n    " + log.Line(i);
  return Fail("expected log line \"" + line + "\" since the previous expect log" +
              (recent.empty() ? std::string(", nothing was logged") : ", last lines:" + recent));
}

// Reads first and then runs a frame, so a value that already holds costs no frame. A path that
// cannot be read yet is not a failure while time remains, which lets a script wait for an object
// that is still to be created.
Result Until(Console& con, std::string_view path, const Token& valueTok, double seconds) {
  Value expected;
  PathReader::ParseValue(valueTok, expected);
  // Rounds up to whole frames; the small subtraction stops a rounding error from adding one. 1
  // second gives 60 frames and so up to 61 reads, and 0 seconds gives a single read.
  int maxFrames = static_cast<int>(std::ceil(seconds / Console::kFrameSeconds - 1e-9));
  Value actual;
  std::string error;
  for (int i = 0;; ++i) {
    // Cleared on each pass, so that the message after the loop speaks of the last read only and
    // not of an error that has since gone away.
    error.clear();
    if (con.ReadPath(path, actual, &error) && PathReader::Matches(actual, expected)) return Ok();
    if (i >= maxFrames) break;
    con.Frames(1);
  }
  if (!error.empty()) return Fail("until " + std::string(path) + ": " + error);
  return Fail("until " + std::string(path) + " = " + valueTok.text + " did not hold within " + std::to_string(seconds) +
              " s; got " + actual.ToString());
}

// ------------------------------------------------------------------ argument checks

bool Named(const Token& t, const char* what, std::string* error) {
  if (!t.text.empty()) return true;
  if (error) *error = std::string(what) + " needs a name, not an empty string";
  return false;
}

// Only the verdict is kept. The command parses the text again when it runs, as a check has no way
// to hand a value on.
bool IsSeconds(const Token& t, std::string* error) {
  double s;
  return console::Seconds(t.text, s, error);
}

bool IsFinite(const Token& t, std::string* error) {
  float f;
  // A quoted number is refused, so "0.5" in quotes does not pass where a bare 0.5 is wanted.
  if (t.quoted) {
    if (error) *error = "'" + t.text + "' is not a number";
    return false;
  }
  return console::FiniteFloat(t.text, f, error);
}

bool UpOrDown(const Token& t, const char* command, std::string* error) {
  if (t.text == "down" || t.text == "up") return true;
  if (error) *error = std::string(command) + " needs 'down' or 'up'";
  return false;
}

// The `world` command's help text spells out this limit as well, so the two have to be changed
// together.
constexpr int kMaxWorldNumber = 16;
constexpr int64_t kMaxMouseButton = 31;

// Checks the forms of `expect` one by one, since the table can hold only one minimum and one
// maximum for all of them. `a` starts after the word "expect", so the counts include the keyword:
// "log LINE" is 2 and "pref int KEY VALUE" is 4.
bool CheckExpect(const std::vector<Token>& a, std::string* error) {
  auto need = [&](size_t lo, size_t hi) {
    if (a.size() < lo || a.size() > hi) {
      if (error) *error = "wrong number of arguments for 'expect'";
      return false;
    }
    return true;
  };
  if (a.empty()) {
    if (error) *error = "expect needs a path and a value";
    return false;
  }
  const std::string& what = a[0].text;
  // Quoting the first word turns the keywords off and makes it a path. RunExpect makes the same
  // test, and the two must agree, or a line would be checked as one form and run as another.
  if (!a[0].quoted) {
    if (what == "result") return need(3, 4) && Named(a[1], "expect result", error);
    if (what == "pref") {
      if (!need(4, 4)) return false;
      if (a[1].text != "int" && a[1].text != "float" && a[1].text != "string") {
        if (error) *error = "expect pref needs int, float or string";
        return false;
      }
      return true;
    }
    if (what == "nopref") return need(2, 2);
    if (what == "timescale") return need(2, 2) && IsFinite(a[1], error);
    if (what == "log") return need(2, 2);
  }
  // Whatever is not a keyword is taken as PATH VALUE. Whether the path exists is found out only
  // when the command runs, since the objects may not be there yet.
  return need(2, 2) && Named(a[0], "expect", error);
}

// Relies on CheckExpect having passed: it reads a[1] and beyond, and parses numbers, without
// testing them again.
Result RunExpect(Console& con, const std::vector<Token>& a) {
  const std::string& what = a[0].text;
  if (!a[0].quoted) {
    if (what == "result") {
      std::optional<Token> arg;
      // Four words are result, operation, argument and value; with three there is no argument. The
      // expected value is the last word either way, hence a.back().
      if (a.size() == 4) arg = a[2];
      // A property that reads as a field and writes as an operation ("Color") answers as its field.
      if (!arg) {
        size_t dot = a[1].text.rfind('.');
        std::string err;
        Component* c =
            dot == std::string::npos ? nullptr : con.ResolveTarget(std::string_view(a[1].text).substr(0, dot), &err);
        // The error text is dropped on purpose: when the target does not resolve, Call below tries
        // again and reports it.
        const OperationInfo* op = c ? c->Type().FindOperation(a[1].text.substr(dot + 1)) : nullptr;
        if (op != nullptr && op->arg != ArgKind::None && c->Type().FindField(a[1].text.substr(dot + 1)) != nullptr) {
          return ExpectPath(con, a[1].text, a.back());
        }
      }
      Value r;
      // The operation really runs, with all its effects on the world, before its result is
      // compared.
      Result res = Call(con, a[1].text, arg, &r);
      if (!res.ok) return res;
      Value expected;
      PathReader::ParseValue(a.back(), expected);
      if (PathReader::Matches(r, expected)) return Ok();
      return Fail("expected " + a[1].text + " to return " + a.back().text + ", got " + r.ToString());
    }
    if (what == "pref") {
      std::vector<Token> t = a;
      // Fills the place of the command's name so that the indices in ExpectPref fit.
      t.insert(t.begin(), Token{"expect", false});
      return ExpectPref(con, t);
    }
    if (what == "nopref") {
      if (!con.Host().Store().Has(a[1].text)) return Ok();
      return Fail("expected no pref " + a[1].text + ", but it holds a value");
    }
    if (what == "timescale") {
      double s = 0;
      ParseDouble(a[1].text, s);
      if (NearlyEqual(con.W().TimeScale(), s)) return Ok();
      return Fail("expected timescale " + a[1].text + ", got " + std::to_string(con.W().TimeScale()));
    }
    if (what == "log") return ExpectLog(con, a[1].text);
  }
  return ExpectPath(con, a[0].text, a[1]);
}

}  // namespace

// Fills the console's table. Each check runs before its command does, so the functions below may
// index their arguments and ignore the result of parsing them a second time.
void AddEngineCommands(Console& console) {
  using Args = const std::vector<Token>&;
  // Leaving `check` out gives an empty function, which Console::Check takes to mean that the
  // argument count is enough.
  auto add = [&](const char* name, const char* args, const char* help, int lo, int hi, Console::Run run,
                 Console::CheckArgs check = {}) {
    console.AddCommand(Console::Command{name, args, help, lo, hi, std::move(run), std::move(check)});
  };

  add(
      "help", "[COMMAND]", "lists the commands, or shows one", 0, 1,
      [](Console& con, Args a) -> Result {
        if (a.empty()) {
          con.output(con.Help());
          return Ok();
        }
        const Console::Command* c = con.FindCommand(a[0].text);
        if (c == nullptr) return Fail("unknown command '" + a[0].text + "'");
        std::string line = c->name + (c->args.empty() ? "" : " " + c->args) + "  " + c->help;
        con.output(line);
        // The text is both written to the output and returned as the message, so a caller of
        // Execute can use it without capturing the output. `print` does the same.
        return Ok(line);
      });
  add(
      "seed", "N", "seeds the world's random numbers and those of the worlds made after it", 1, 1,
      [](Console& con, Args a) -> Result {
        int64_t s = 0;
        ParseInt(a[0].text, s);
        // A negative seed is accepted: the cast wraps it modulo 2^64, so -1 becomes the largest
        // 64-bit value.
        con.Host().Seed(static_cast<uint64_t>(s));
        return Ok();
      },
      [](Args a, std::string* error) {
        int64_t s;
        if (!a[0].quoted && ParseInt(a[0].text, s)) return true;
        if (error) *error = "'" + a[0].text + "' is not a whole number";
        return false;
      });
  add("set", "NAME VALUE", "changes a setting", 2, 2, [](Console& con, Args a) -> Result {
    std::string error;
    if (!con.Host().SetSetting(a[0].text, a[1].text, &error)) return Fail(error);
    return Ok();
  });
  add(
      "run", "SECONDS", "runs frames of 1/60 s for that long", 1, 1,
      [](Console& con, Args a) -> Result {
        double s = 0;
        ParseDouble(a[0].text, s);
        // A part of a frame counts as a whole one: 0.51 s is 30.6 frames and runs 31. The 1e-6
        // taken off first keeps a division that lands just above a whole number from adding a
        // frame, so 0.1 s stays at 6.
        con.Frames(std::max<int64_t>(0, static_cast<int64_t>(std::ceil(s / Console::kFrameSeconds - 1e-6))));
        return Ok();
      },
      [](Args a, std::string* error) { return IsSeconds(a[0], error); });
  add(
      "step", "[N]", "runs N frames (1 when not given)", 0, 1,
      [](Console& con, Args a) -> Result {
        int64_t n = 1;
        if (!a.empty()) console::FrameCount(a[0].text, n, nullptr);
        con.Frames(n);
        return Ok();
      },
      [](Args a, std::string* error) {
        int64_t n;
        return a.empty() || console::FrameCount(a[0].text, n, error);
      });
  add(
      "until", "PATH VALUE SECONDS", "runs frames until PATH reads VALUE; fails when it has not within SECONDS", 3, 3,
      [](Console& con, Args a) -> Result {
        double s = 0;
        ParseDouble(a[2].text, s);
        return Until(con, a[0].text, a[1], s);
      },
      [](Args a, std::string* error) { return Named(a[0], "until", error) && IsSeconds(a[2], error); });
  add("restart", "", "a new run of the current world on the same save", 0, 0, [](Console& con, Args) -> Result {
    con.Host().Restart();
    // The saved poses belong to the run that has ended, and a `leave` in the new one must not use
    // them. The log cursor is left alone, so `expect log` carries on from where it was.
    con.SavedPoses().clear();
    return Ok();
  });
  add(
      "world", "N", "makes world N (1-16) the one the commands address, creating it first", 1, 1,
      [](Console& con, Args a) -> Result {
        int64_t n = 0;
        ParseInt(a[0].text, n);
        std::string error;
        if (!con.Host().SelectWorld(static_cast<int>(n), &error)) return Fail(error);
        return Ok();
      },
      [](Args a, std::string* error) {
        int64_t n;
        // The range is tested on the 64-bit number, before the command narrows it to int;
        // 4294967297 would otherwise usually turn into world 1.
        if (!a[0].quoted && ParseInt(a[0].text, n) && n >= 1 && n <= kMaxWorldNumber) return true;
        if (error) *error = "'" + a[0].text + "' is not a world number (1 to " + std::to_string(kMaxWorldNumber) + ")";
        return false;
      });
  add(
      "call", "TARGET.Operation [ARG]", "runs a component's operation", 1, 2,
      [](Console& con, Args a) -> Result {
        std::optional<Token> arg;
        // An argument given as "" still counts as given, which is how a script passes an empty
        // string to an operation.
        if (a.size() == 2) arg = a[1];
        return Call(con, a[0].text, arg, nullptr);
      },
      [](Args a, std::string* error) { return Named(a[0], "call", error); });
  add(
      "press", "OBJECT", "clicks the button on OBJECT (or on its parents)", 1, 1,
      [](Console& con, Args a) { return Press(con, a[0].text); },
      [](Args a, std::string* error) { return Named(a[0], "press", error); });
  add(
      "type", "OBJECT \"TEXT\"", "sets an input field's text", 2, 2,
      [](Console& con, Args a) -> Result {
        GameObject* o = con.ResolveObject(a[0].text);
        if (o == nullptr) return Fail("no object '" + a[0].text + "'");
        // Looks only at the named object, unlike `press`, which climbs to the parents.
        auto* f = o->GetComponent<InputField>();
        if (f == nullptr) return Fail("object '" + o->Name() + "' has no input field");
        f->SetText(a[1].text);
        return Ok();
      },
      [](Args a, std::string* error) { return Named(a[0], "type", error); });
  // `enter` is captured by value, because the functions stay in the table long after the loop
  // variable is gone.
  for (bool enter : {true, false}) {
    add(
        enter ? "enter" : "leave", "OBJECT TRIGGER",
        enter ? "moves OBJECT into TRIGGER and runs until the physics reports it"
              : "moves OBJECT out of TRIGGER and runs until the physics reports it",
        2, 2, [enter](Console& con, Args a) { return EnterOrLeave(con, a[0].text, a[1].text, enter); },
        [enter](Args a, std::string* error) {
          return Named(a[0], enter ? "enter" : "leave", error) && Named(a[1], enter ? "enter" : "leave", error);
        });
  }
  add(
      "key", "KEY down|up", "holds or releases a key", 2, 2,
      [](Console& con, Args a) -> Result {
        con.W().GetInput().SetKey(a[0].text, a[1].text == "down");
        return Ok();
      },
      [](Args a, std::string* error) { return Named(a[0], "key", error) && UpOrDown(a[1], "key", error); });
  add(
      "axis", "NAME VALUE", "sets an input axis (-1..1)", 2, 3,
      [](Console& con, Args a) -> Result {
        std::string name = a[0].text;
        // Joins all words but the last into the name, so an axis with a space in it needs no
        // quotes: "axis Mouse X 0.5" sets "Mouse X" to 0.5.
        for (size_t i = 1; i + 1 < a.size(); ++i) name += " " + a[i].text;
        float v = 0;
        console::FiniteFloat(a.back().text, v, nullptr);
        con.W().GetInput().SetAxis(name, v);
        return Ok();
      },
      [](Args a, std::string* error) { return IsFinite(a.back(), error); });
  add(
      "pointer", "X Y", "puts the pointer at a pixel (origin bottom-left)", 2, 2,
      [](Console& con, Args a) -> Result {
        float x = 0, y = 0;
        console::FiniteFloat(a[0].text, x, nullptr);
        console::FiniteFloat(a[1].text, y, nullptr);
        con.W().GetInput().SetPointer({x, y, 0});
        return Ok();
      },
      [](Args a, std::string* error) { return IsFinite(a[0], error) && IsFinite(a[1], error); });
  add(
      "mouse", "[BUTTON] down|up", "holds or releases a mouse button (0 when not given)", 1, 2,
      [](Console& con, Args a) -> Result {
        int64_t button = 0;
        // With a single word, that word is the state and the button stays 0: "mouse down" holds
        // button 0, "mouse 1 up" releases button 1.
        if (a.size() == 2) ParseInt(a[0].text, button);
        con.W().GetInput().SetMouseButton(static_cast<int>(button), a.back().text == "down");
        return Ok();
      },
      [](Args a, std::string* error) {
        int64_t b;
        if (a.size() == 2 && (!ParseInt(a[0].text, b) || b < 0 || b > kMaxMouseButton)) {
          if (error) *error = "mouse takes a button number from 0 to " + std::to_string(kMaxMouseButton);
          return false;
        }
        return UpOrDown(a.back(), "mouse", error);
      });
  add(
      "print", "PATH", "prints what PATH reads", 1, 1,
      [](Console& con, Args a) -> Result {
        Value v;
        std::string error;
        if (!con.ReadPath(a[0].text, v, &error)) return Fail(error);
        std::string line = a[0].text + " = " + v.ToString();
        con.output(line);
        return Ok(line);
      },
      [](Args a, std::string* error) { return Named(a[0], "print", error); });
  // The range 0 to 4 only has to let the longest forms through; CheckExpect does the exact
  // counting and gives a message for an `expect` with nothing after it.
  add("expect", "PATH VALUE | result TARGET.Operation [ARG] VALUE | pref int|float|string KEY VALUE | ...",
      "fails the script unless it holds (also: nopref KEY, timescale VALUE, log \"LINE\")", 0, 4, RunExpect,
      CheckExpect);
}

}  // namespace g22
