#pragma once
// Handles to scene objects and components that read as none once the object is
// destroyed, so code holding one asks `if (ref)` instead of touching freed memory.

#include <memory>
#include <stdexcept>
#include <string>

namespace meridian {

class GameObject;

// Using a handle that reads as none: the game's "missing object" error.
class MissingObjectError : public std::runtime_error {
 public:
  explicit MissingObjectError(const std::string& what) : std::runtime_error(what) {}
};

class ObjectRef {
 public:
  ObjectRef() = default;
  ObjectRef(std::nullptr_t) {}
  explicit ObjectRef(std::weak_ptr<GameObject> object) : object_(std::move(object)), raw_(object_.lock().get()) {}
  // A handle to `raw`, which `object` owns.
  ObjectRef(std::weak_ptr<GameObject> object, GameObject* raw) : object_(std::move(object)), raw_(raw) {}

  explicit operator bool() const { return get() != nullptr; }
  // The object, or nullptr once it is destroyed or when the handle was never set.
  GameObject* get() const;
  // Throws MissingObjectError when the handle reads as none.
  GameObject* operator->() const { return &checked(); }
  GameObject& operator*() const { return checked(); }

  bool operator==(const ObjectRef& other) const { return get() == other.get(); }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }

 private:
  GameObject& checked() const;
  std::weak_ptr<GameObject> object_;
  // Objects are made and freed on the main thread alone, so while the handle has not
  // expired this is the object: read without taking a share of it, which would write
  // to its count at every use.
  GameObject* raw_ = nullptr;
};

// A component of a scene object; reads as none once its object is destroyed.
template <class T>
class ComponentRef {
 public:
  ComponentRef() = default;
  ComponentRef(std::nullptr_t) {}
  ComponentRef(T* component);

  explicit operator bool() const { return get() != nullptr; }
  T* get() const { return object_ ? component_ : nullptr; }
  T* operator->() const { return &checked(); }
  T& operator*() const { return checked(); }
  bool operator==(const ComponentRef& other) const { return get() == other.get(); }
  ObjectRef object() const { return object_; }

 private:
  T& checked() const {
    if (T* c = get()) return *c;
    throw MissingObjectError("the component's object has been destroyed or was never set");
  }
  ObjectRef object_;
  T* component_ = nullptr;
};

}  // namespace meridian
