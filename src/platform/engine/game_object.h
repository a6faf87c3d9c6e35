#pragma once
// A scene object: name, tag, active flag, a transform and components. Objects are
// created and destroyed through the engine; hold them by ObjectRef.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"
#include "platform/engine/transform.h"

namespace meridian {

class GameObject : public std::enable_shared_from_this<GameObject> {
 public:
  // A new active object at the scene root, in the active scene.
  static ObjectRef create(std::string name = "GameObject");
  // First active object with this name, in creation order. Answered from the objects
  // of that name alone, which the engine keeps beside its list of every object.
  static ObjectRef find(std::string_view name);
  // The T of the first active object with this name, or none (a widget by its name).
  template <class T>
  static T* findComponent(std::string_view name);
  static ObjectRef findWithTag(std::string_view tag);
  static std::vector<ObjectRef> findAllWithTag(std::string_view tag);
  // Destroys the object and its children: handles read as none at once, the destroy
  // hooks run and the objects are removed when the frame ends.
  static void destroy(const ObjectRef& object);

  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  const std::string& name() const { return name_; }
  void setName(std::string name);
  const std::string& tag() const { return tag_; }
  void setTag(std::string tag) { tag_ = std::move(tag); }
  bool compareTag(std::string_view tag) const { return tag_ == tag; }

  bool activeSelf() const { return active_; }
  bool activeInHierarchy() const;
  void setActive(bool active) { active_ = active; }

  Transform& transform() { return *transform_; }
  const Transform& transform() const { return *transform_; }

  template <class T, class... Args>
  T& addComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T& result = *component;
    attach(std::move(component));
    return result;
  }

  template <class T>
  T* getComponent() const {
    for (const auto& c : components_) {
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    }
    return nullptr;
  }

  template <class T>
  std::vector<T*> getComponents() const {
    std::vector<T*> found;
    for (const auto& c : components_) {
      if (auto* t = dynamic_cast<T*>(c.get())) found.push_back(t);
    }
    return found;
  }

  // This object first, then its descendants depth first; inactive ones included.
  template <class T>
  T* getComponentInChildren() const {
    if (T* t = getComponent<T>()) return t;
    for (const Transform* child : transform_->children()) {
      if (T* t = child->gameObject().getComponentInChildren<T>()) return t;
    }
    return nullptr;
  }

  ObjectRef ref() { return ObjectRef(weak_from_this(), this); }

  // A re-entrant lock on the object for a sequence of changes that belong together.
  // Objects are touched on the main thread only, so it never waits.
  std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock(lock_); }
  bool isDestroyed() const { return destroyed_; }

  // Keeps the object (its whole hierarchy, from the root) when a scene is loaded.
  void markSurvivesSceneChange();
  bool survivesSceneChange() const;

 private:
  friend class Engine;
  friend class EngineInternals;
  explicit GameObject(std::string name);
  void attach(std::unique_ptr<Component> component);

  std::string name_;
  // Creation order, kept in the index of names so that a renamed object takes its place
  // among the others of its new name.
  std::uint64_t serial_ = 0;
  std::string tag_ = "Untagged";
  bool active_ = true;
  bool destroyed_ = false;
  bool survives_ = false;
  std::unique_ptr<Transform> transform_;
  std::vector<std::unique_ptr<Component>> components_;
  std::recursive_mutex lock_;
};

template <class T>
ComponentRef<T>::ComponentRef(T* component)
    : object_(component ? component->gameObject().ref() : ObjectRef{}), component_(component) {}

template <class T>
T* GameObject::findComponent(std::string_view name) {
  ObjectRef object = find(name);
  return object ? object->getComponent<T>() : nullptr;
}

}  // namespace meridian
