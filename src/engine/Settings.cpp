/*
 * Keeps a table of named, typed values that can be changed by text at run time. Defaults and new
 * values both pass through Parse, which checks them and yields a canonical text and a number; the
 * getters read those stored forms and parse nothing. A variable has to be defined before it can be
 * set, since Set, and LoadFile through it, rejects a name that is not in the table. Bad
 * definitions throw, while bad values come back as messages and leave the variable as it was.
 */
#include "engine/Settings.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <stdexcept>

namespace g22 {

namespace {

// Equals the default bounds of Define in the header; the two must change together, or Describe
// starts printing a range for settings that have none.
constexpr double kNoLimit = 1e300;

const char* TypeName(Settings::Type type) {
  switch (type) {
    case Settings::Type::Bool:
      return "bool";
    case Settings::Type::Int:
      return "int";
    case Settings::Type::Float:
      return "float";
    case Settings::Type::String:
      return "string";
  }
  return "?";
}

// Only a is folded to lower case, so b must already be lower case: "TRUE" matches "true", but
// "true" does not match "TRUE".
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// The result is a view into s, so it lives no longer than the text behind it. Once a non-space
// character is found, the search from the end must find one too, so the length cannot wrap.
std::string_view Trim(std::string_view s) {
  const char* kSpace = " \t\r\n";
  size_t first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

std::string FormatNumber(double v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::to_string(v);
}

// Kept apart from FormatNumber because to_chars gives the shortest text that reads back as the
// same value of its type: 0.1f prints as "0.1" here, but widened to double it would print as
// "0.10000000149011612".
std::string FormatFloat(float v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::to_string(v);
}

std::string Quote(std::string_view s) { return "\"" + std::string(s) + "\""; }

// from_chars wants no leading '+'; people write one.
std::string_view SkipPlus(std::string_view s) { return s.size() > 1 && s[0] == '+' && s[1] != '-' ? s.substr(1) : s; }

}  // namespace

// Writes text and number only when it is about to succeed, and error only when it fails. It reads
// just the type and bounds of var, so DefineVar can call it on a variable that is not yet in the
// table.
bool Settings::Parse(const Var& var, std::string_view value, std::string* text, double* number, std::string* error) {
  auto outOfRange = [&](std::string_view shown) {
    *error = Quote(shown) + " is out of range [" + FormatNumber(var.min) + ", " + FormatNumber(var.max) + "]";
    return false;
  };
  switch (var.type) {
    case Type::Bool:
      if (value == "1" || EqualsNoCase(value, "true")) {
        *number = 1;
      } else if (value == "0" || EqualsNoCase(value, "false")) {
        *number = 0;
      } else {
        *error = Quote(value) + " is not a bool (1, 0, true or false)";
        return false;
      }
      *text = *number != 0 ? "1" : "0";
      return true;
    case Type::Int: {
      std::string_view digits = SkipPlus(value);
      long long v = 0;
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
      // Two kinds of overflow share one message: text too big for long long, and text such as
      // "3000000000" that fits long long but not int.
      if (ec == std::errc::result_out_of_range ||
          (ec == std::errc() && end == digits.data() + digits.size() &&
           (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()))) {
        *error = Quote(value) + " does not fit in an int";
        return false;
      }
      // from_chars stops at the first character it cannot use, so the end check is what rejects
      // "12abc" and "1.5".
      if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
        *error = Quote(value) + " is not an integer";
        return false;
      }
      if (static_cast<double>(v) < var.min || static_cast<double>(v) > var.max) return outOfRange(value);
      *number = static_cast<double>(v);
      *text = std::to_string(v);
      return true;
    }
    case Type::Float: {
      std::string_view digits = SkipPlus(value);
      double v = 0;
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
      // from_chars also accepts "inf" and "nan", hence isfinite. The test against float's maximum
      // has to precede the cast below, which is undefined for a double outside float's range.
      if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty() || !std::isfinite(v) ||
          std::fabs(v) > std::numeric_limits<float>::max()) {
        *error = Quote(value) + " is not a finite number";
        return false;
      }
      // The range is tested on the double, before rounding to float: a maximum of 0.1 accepts
      // "0.1" although the nearest float is slightly larger.
      if (v < var.min || v > var.max) return outOfRange(value);
      auto f = static_cast<float>(v);
      *number = f;
      *text = FormatFloat(f);
      return true;
    }
    case Type::String:
      *number = 0;
      *text = std::string(value);
      return true;
  }
  return false;
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the signature the rest of the game calls
void Settings::Define(std::string name, Type type, std::string defaultValue, std::string description, double min,
                      double max) {
  // Returns before anything is parsed, so a repeated definition is not checked at all, not even
  // for a different type; the template Define goes straight to DefineVar, which throws on that.
  if (vars_.find(name) != vars_.end()) return;
  DefineVar(std::move(name), type, std::move(defaultValue), std::move(description), min, max);
}

// The reference returned points into a std::map node, which later insertions do not move; handles
// rely on this. A default that fails to parse throws before the table or the version changes.
const Settings::Var& Settings::DefineVar(std::string name, Type type, std::string defaultText, std::string description,
                                         double min, double max) {
  if (auto it = vars_.find(name); it != vars_.end()) {
    if (it->second.type != type) throw std::invalid_argument("setting " + name + " defined again with another type");
    return it->second;
  }
  Var var;
  var.type = type;
  var.name = name;
  var.description = std::move(description);
  var.min = min;
  var.max = max;
  std::string error;
  if (!Parse(var, defaultText, &var.text, &var.number, &error)) {
    throw std::invalid_argument("setting " + name + ": default " + error);
  }
  // Copied after parsing, so the default is canonical too: a Bool defined with "true" shows "1".
  var.defaultText = var.text;
  ++version_;
  return vars_.emplace(std::move(name), std::move(var)).first->second;
}

const Settings::Var& Settings::Typed(std::string_view name, Type type) const {
  const Var* var = Find(name);
  if (var == nullptr) throw std::out_of_range("no setting named " + Quote(name));
  if (var->type != type)
    throw std::out_of_range("setting " + Quote(name) + " is a " + TypeName(var->type) + ", not a " + TypeName(type));
  return *var;
}

std::string Settings::DefaultText(float v) { return FormatFloat(v); }

std::optional<std::string> Settings::Environment(const char* name) {
  const char* v = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read once at start-up, never written
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

const Settings::Var* Settings::Find(std::string_view name) const {
  auto it = vars_.find(name);
  return it != vars_.end() ? &it->second : nullptr;
}

// Parses into locals and assigns only on success, so a refused value cannot leave text and number
// out of step.
bool Settings::Set(std::string_view name, std::string_view value, std::string* error) {
  std::string message;
  std::string& why = error != nullptr ? *error : message;
  auto it = vars_.find(name);
  if (it == vars_.end()) {
    why = "unknown setting " + Quote(name);
    return false;
  }
  Var& var = it->second;
  std::string text;
  double number = 0;
  if (!Parse(var, value, &text, &number, &why)) {
    why = std::string(name) + ": " + why;
    return false;
  }
  // Compares canonical forms, so setting "+5" over "5", or "true" over "1", does not bump the
  // version and cached readers stay valid.
  if (text != var.text) {
    var.text = std::move(text);
    var.number = number;
    ++version_;
  }
  return true;
}

bool Settings::Has(std::string_view name) const { return Find(name) != nullptr; }

// Strictness applies only to the getters by name; Has and Set use the table directly and report an
// unknown name without throwing.
const Settings::Var* Settings::FindForRead(std::string_view name) const {
  const Var* var = Find(name);
  if (var == nullptr && strict_) throw std::out_of_range("no setting named " + Quote(name));
  return var;
}

bool Settings::GetBool(std::string_view name) const {
  const Var* var = FindForRead(name);
  return var != nullptr && var->number != 0;
}

int Settings::GetInt(std::string_view name) const {
  const Var* var = FindForRead(name);
  if (var == nullptr) return 0;
  // Floats are range-checked against float's limits only, so clamp before converting.
  double v = std::trunc(var->number);
  // Every int is exact in a double, so the clamp loses nothing: 2.9 reads as 2, -2.9 as -2, and
  // 3e9 as 2147483647.
  v = std::fmax(std::fmin(v, std::numeric_limits<int>::max()), std::numeric_limits<int>::min());
  return static_cast<int>(v);
}

float Settings::GetFloat(std::string_view name) const {
  const Var* var = FindForRead(name);
  return var != nullptr ? static_cast<float>(var->number) : 0.0f;
}

// Works for any type and gives the canonical text, so a Bool set with "true" reads "1".
std::string Settings::GetString(std::string_view name) const {
  const Var* var = FindForRead(name);
  return var != nullptr ? var->text : std::string();
}

std::string Settings::Describe() const {
  std::string out;
  for (const auto& [name, var] : vars_) {
    bool quoted = var.type == Type::String;
    out += name + " " + TypeName(var.type) + " " + (quoted ? Quote(var.text) : var.text) + " (default " +
           (quoted ? Quote(var.defaultText) : var.defaultText);
    bool numeric = var.type == Type::Int || var.type == Type::Float;
    // One bound is enough to print both, so a minimum of 0 alone shows "range 0 to 1e+300".
    if (numeric && (var.min > -kNoLimit || var.max < kNoLimit)) {
      out += ", range " + FormatNumber(var.min) + " to " + FormatNumber(var.max);
    }
    out += "): " + var.description + "\n";
  }
  return out;
}

// A false result does not mean nothing changed: settings from the good lines have already been
// applied.
bool Settings::LoadFile(const std::string& path, std::vector<std::string>* errors) {
  std::vector<std::string> scratch;
  std::vector<std::string>& out = errors != nullptr ? *errors : scratch;
  std::ifstream in(path);
  if (!in) {
    out.push_back(path + ": cannot open the file");
    return false;
  }
  bool ok = true;
  std::string raw;
  for (int lineNumber = 1; std::getline(in, raw); ++lineNumber) {
    auto report = [&](const std::string& message) {
      out.push_back(path);
      out.back().append(":").append(std::to_string(lineNumber)).append(": ").append(message);
      ok = false;
    };
    std::string_view line = Trim(raw);
    // Some editors begin a UTF-8 file with a byte-order mark; it is not part of the first setting's name.
    if (lineNumber == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line = Trim(line.substr(3));
    if (line.empty() || line[0] == '#') continue;
    // Cuts at the first space or tab only, so a value keeps its inner spaces. The views point into
    // raw and must be used before the next getline.
    auto split = [](std::string_view s) {
      size_t end = s.find_first_of(" \t");
      std::string_view word = s.substr(0, end);
      return std::pair{word, end == std::string_view::npos ? std::string_view() : Trim(s.substr(end))};
    };
    auto [name, value] = split(line);
    // Only one leading "set" is removed: "set set 5" addresses a setting called set, while "set 5"
    // leaves the name "5" with no value and is reported.
    if (name == "set") std::tie(name, value) = split(value);
    // Has to run before the quotes are stripped, so that a value of "" passes as an empty string
    // while a bare name is an error.
    if (name.empty() || value.empty()) {
      report("expected \"name value\" or \"set name value\"");
      continue;
    }
    // The size test keeps a lone quote from counting as both ends. One outer pair is removed
    // whatever the type, and inner quotes stay as they are.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    std::string error;
    if (!Set(name, value, &error)) report(error);
  }
  return ok;
}

}  // namespace g22
