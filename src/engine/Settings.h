// Typed console variables: a name, a one-line description, a default and a range; set from the config file,
// the command line and the console.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace g22 {

class Settings {
 public:
  enum class Type { Bool, Int, Float, String };

  // A second definition of a name is ignored. The default must parse as the type and lie in the range
  // (std::invalid_argument otherwise: that is a mistake in the code, not in a player's file).
  void Define(std::string name, Type type, std::string defaultValue, std::string description, double min = -1e300,
              double max = 1e300);

  // Bool takes 1/0/true/false; Int and Float must lie in [min, max]. On failure the value is unchanged and
  // error says why.
  bool Set(std::string_view name, std::string_view value, std::string* error = nullptr);
  bool Has(std::string_view name) const;

  // An unknown name reads false, 0, 0.0f or "". Numbers read across numeric types; a string reads 0 as a number.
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
  struct Var {
    Type type = Type::String;
    std::string text;  // the value in canonical form
    std::string defaultText;
    std::string description;
    double min = 0;
    double max = 0;
    double number = 0;  // the value of a Bool, Int or Float
  };

  static bool Parse(const Var& var, std::string_view value, std::string* text, double* number, std::string* error);
  const Var* Find(std::string_view name) const;

  std::map<std::string, Var, std::less<>> vars_;
  std::uint64_t version_ = 0;
};

}  // namespace g22
