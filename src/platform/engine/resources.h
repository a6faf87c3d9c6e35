#pragma once
// Prefabs by name ("Prefabs/MonsterIcon"): factories that fill a new object with
// its components and children.

#include <functional>
#include <string>

#include "platform/engine/object_ref.h"

namespace meridian {

class GameObject;

class Resources {
 public:
  using Factory = std::function<void(GameObject&)>;

  static void registerPrefab(std::string name, Factory factory);
  static bool hasPrefab(const std::string& name);
  // A new object built by the named factory, named after the last part of the name
  // with "(Clone)"; none when no such prefab exists.
  static ObjectRef instantiate(const std::string& name);
  // The same for a resource the caller cannot do without: throws MissingObjectError
  // ("the resource NAME could not be created") when no such prefab exists.
  static ObjectRef instantiateRequired(const std::string& name);
};

}  // namespace meridian
