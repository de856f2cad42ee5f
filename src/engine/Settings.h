// Typed console variables: a name, a one-line description, a default and a range; set from the config file,
// the command line and the console.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace g22 {

template <class T>
class Setting;

class Settings {
 public:
  enum class Type { Bool, Int, Float, String };

  Settings() = default;
  // Handles point into the table: a move keeps them valid, a copy could not.
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;
  Settings(Settings&&) = default;
  Settings& operator=(Settings&&) = default;

  // One variable; its address stays put for the life of the Settings, which is what a handle keeps.
  struct Var {
    Type type = Type::String;
    std::string name;
    std::string text;  // the value in canonical form
    std::string defaultText;
    std::string description;
    double min = 0;
    double max = 0;
    double number = 0;  // the value of a Bool, Int or Float
  };

  // Defines a variable of type T (bool, int, float or std::string) and gives the handle that code reads it
  // through. A second definition of a name gives the first one's handle (std::invalid_argument when the types
  // differ); the default must lie in the range.
  template <class T>
  Setting<T> Define(std::string name, T defaultValue, std::string description, double min = -1e300,
                    double max = 1e300);
  // The handle of a variable defined elsewhere (the front end's window settings, read by the front end):
  // std::out_of_range when there is none of that name and type, which is a mistake in the code.
  template <class T>
  Setting<T> Get(std::string_view name) const;

  // The one place that reads the process's environment: a variable's text, or nullopt when it is not set.
  static std::optional<std::string> Environment(const char* name);

  // Reading an unknown name by string throws std::out_of_range instead of answering 0 (the tests turn this on,
  // so a misspelt name fails there).
  void SetStrict(bool strict) { strict_ = strict; }

  // A second definition of a name is ignored. The default must parse as the type and lie in the range
  // (std::invalid_argument otherwise: that is a mistake in the code, not in a player's file).
  void Define(std::string name, Type type, std::string defaultValue, std::string description, double min = -1e300,
              double max = 1e300);

  // Bool takes 1/0/true/false; Int and Float must lie in [min, max]. On failure the value is unchanged and
  // error says why.
  bool Set(std::string_view name, std::string_view value, std::string* error = nullptr);
  bool Has(std::string_view name) const;

  // An unknown name reads false, 0, 0.0f or "" (throws when strict). Numbers read across numeric types; a string reads 0 as a number.
  bool GetBool(std::string_view name) const;
  int GetInt(std::string_view name) const;
  float GetFloat(std::string_view name) const;
  std::string GetString(std::string_view name) const;

  // One line per setting, sorted by name: name, type, value, default, range, description.
  std::string Describe() const;

  // Lines "name value" or "set name value"; '#' starts a comment line. A value in double quotes keeps its
  // spaces ("" is the empty string). Every bad line is listed as "path:line: message"; good lines still apply.
  bool LoadFile(const std::string& path, std::vector<std::string>* errors);

  // Bumps on every change, so readers can cache.
  std::uint64_t Version() const { return version_; }

 private:
  static bool Parse(const Var& var, std::string_view value, std::string* text, double* number, std::string* error);
  const Var* Find(std::string_view name) const;
  const Var* FindForRead(std::string_view name) const;
  const Var& DefineVar(std::string name, Type type, std::string defaultText, std::string description, double min,
                       double max);
  const Var& Typed(std::string_view name, Type type) const;
  template <class T>
  static constexpr Type TypeOf();
  static std::string DefaultText(bool v) { return v ? "1" : "0"; }
  static std::string DefaultText(int v) { return std::to_string(v); }
  static std::string DefaultText(float v);
  static std::string DefaultText(const std::string& v) { return v; }

  std::map<std::string, Var, std::less<>> vars_;
  std::uint64_t version_ = 0;
  bool strict_ = false;
};

// A typed handle to one setting: cheap to copy and to read, valid as long as its Settings.
template <class T>
class Setting {
 public:
  Setting() = default;
  T Get() const;
  explicit operator bool() const { return var_ != nullptr; }
  const std::string& Name() const { return var_->name; }

 private:
  friend class Settings;
  explicit Setting(const Settings::Var* var) : var_(var) {}
  const Settings::Var* var_ = nullptr;
};

template <>
inline bool Setting<bool>::Get() const {
  return var_->number != 0;
}
template <>
inline int Setting<int>::Get() const {
  return static_cast<int>(var_->number);  // an int setting's range lies within int, and its value is whole
}
template <>
inline float Setting<float>::Get() const {
  return static_cast<float>(var_->number);
}
template <>
inline std::string Setting<std::string>::Get() const {
  return var_->text;
}

template <class T>
constexpr Settings::Type Settings::TypeOf() {
  if constexpr (std::is_same_v<T, bool>)
    return Type::Bool;
  else if constexpr (std::is_same_v<T, int>)
    return Type::Int;
  else if constexpr (std::is_same_v<T, float>)
    return Type::Float;
  else {
    static_assert(std::is_same_v<T, std::string>, "a setting is a bool, an int, a float or a std::string");
    return Type::String;
  }
}

template <class T>
Setting<T> Settings::Define(std::string name, T defaultValue, std::string description, double min, double max) {
  return Setting<T>(&DefineVar(std::move(name), TypeOf<T>(), DefaultText(defaultValue), std::move(description), min,
                               max));
}

template <class T>
Setting<T> Settings::Get(std::string_view name) const {
  return Setting<T>(&Typed(name, TypeOf<T>()));
}

}  // namespace g22
