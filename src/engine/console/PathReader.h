// How the console names things in a world: objects, components and paths to their fields, and how it
// compares what it reads against what a script expects.
#pragma once

#include <string>
#include <string_view>

#include "engine/Value.h"
#include "engine/console/Tokenizer.h"

namespace g22 {

class World;
class GameObject;
class Component;

class PathReader {
 public:
  explicit PathReader(World& world) : world_(world) {}

  // OBJECT: a name (the first active object with it, else any) or "tag:TAG".
  GameObject* ResolveObject(std::string_view name) const;
  // As an object, or else the first active object that has a component of that name.
  GameObject* ResolveTrigger(std::string_view name) const;
  // TARGET: "Component" (its single instance, else the first on an active object, else any) or "OBJECT:Component".
  Component* ResolveTarget(std::string_view target, std::string* error) const;
  // PATH: "TARGET.field..." or "@OBJECT...", continued with fields, ":Component", "[i]".
  bool Read(std::string_view path, Value& out, std::string* error) const;

  // A script's word as a value: quoted text, true/false, null, an integer, a number, else a bare word.
  static bool ParseValue(const Token& t, Value& out);
  // Numbers within 1e-4; vectors and colours against numbers in one string; objects by name.
  static bool Matches(const Value& actual, const Value& expected);

 private:
  World& world_;
};

}  // namespace g22
