#pragma once
// Base of every per-frame script. The engine calls start() before the first
// update(), update() once per frame while the object is active and the component
// enabled, and onDestroy() when the object is destroyed.

#include <cstdint>

namespace meridian {

class GameObject;
class Transform;

class Component {
 public:
  Component() = default;
  virtual ~Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  GameObject& gameObject() const { return *owner_; }
  Transform& transform() const;
  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  bool isStarted() const { return started_; }
  // Enabled, and its object active in the hierarchy.
  bool isActiveAndEnabled() const;

 protected:
  virtual void start() {}
  // The empty update marks its component, which the engine then leaves out of its
  // frames: most components (texts, colliders, renderers) only hold state.
  virtual void update() { updateIsEmpty_ = true; }
  virtual void onDestroy() {}

 private:
  friend class GameObject;
  friend class Engine;
  friend class EngineInternals;
  GameObject* owner_ = nullptr;
  bool enabled_ = true;
  bool started_ = false;
  bool destroyHookRun_ = false;
  bool updateIsEmpty_ = false;
};

}  // namespace meridian
