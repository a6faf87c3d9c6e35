#pragma once
// Placement of a scene object: local position, rotation and scale relative to its
// parent. Axes as in the game's local frame: x right (east), y up, z forward (north).
// The world matrix and its inverse are kept until this transform or an ancestor
// changes: every change marks the subtree, and the next read recomputes.

#include <cstdint>
#include <cstring>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <string_view>
#include <vector>

namespace meridian {

class GameObject;

class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(&owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  GameObject& gameObject() const { return *owner_; }

  glm::vec3 localPosition() const { return localPosition_; }
  void setLocalPosition(glm::vec3 p) { assign(localPosition_, p); }
  glm::quat localRotation() const { return localRotation_; }
  void setLocalRotation(glm::quat q) { assign(localRotation_, glm::normalize(q)); }
  glm::vec3 localScale() const { return localScale_; }
  void setLocalScale(glm::vec3 s) { assign(localScale_, s); }

  glm::vec3 position() const;
  void setPosition(glm::vec3 world);
  glm::quat rotation() const;
  void setRotation(glm::quat world);
  // Euler angles in degrees, each in [0, 360); applied z, then x, then y.
  glm::vec3 eulerAngles() const { return toEuler(rotation()); }
  void setEulerAngles(glm::vec3 degrees) { setRotation(fromEuler(degrees)); }
  glm::vec3 localEulerAngles() const { return toEuler(localRotation_); }
  void setLocalEulerAngles(glm::vec3 degrees) { assign(localRotation_, fromEuler(degrees)); }
  glm::vec3 lossyScale() const;

  glm::vec3 forward() const;
  glm::vec3 up() const;
  glm::vec3 right() const;
  // Turns the object so that its forward axis points at the world point.
  void lookAt(glm::vec3 worldPoint, glm::vec3 worldUp = {0.0f, 1.0f, 0.0f});
  // Rotates by Euler angles in degrees about the object's own axes.
  void rotate(glm::vec3 eulerDegrees);
  // Moves by a world-space offset.
  void translate(glm::vec3 offset) { setPosition(position() + offset); }

  Transform* parent() const { return parent_; }
  // Re-parents (nullptr: to the scene root). With worldPositionStays the world
  // placement is kept and the local values change; otherwise the local values stay.
  // Throws std::invalid_argument for a parent inside this object's own subtree.
  void setParent(Transform* parent, bool worldPositionStays = true);
  const std::vector<Transform*>& children() const { return children_; }
  Transform* findChild(std::string_view name) const;
  Transform& root();
  bool isChildOf(const Transform& ancestor) const;

  glm::mat4 localToWorldMatrix() const { return worldMatrix(); }
  // The inverse of localToWorldMatrix.
  glm::mat4 worldToLocalMatrix() const { return worldInverse(); }
  // The cached matrices themselves, valid until the next change to this transform or
  // an ancestor: for a caller that reads them many times in a row (a ray per collider).
  const glm::mat4& worldMatrix() const;
  const glm::mat4& worldInverse() const;
  // A number that is new whenever the world matrix is recomputed: what is derived
  // from the matrix and kept (a collider's bounds) is current while it is unchanged.
  std::uint64_t worldVersion() const {
    if (worldStale_) (void)worldMatrix();
    return worldVersion_;
  }
  glm::vec3 transformPoint(glm::vec3 local) const;
  glm::vec3 inverseTransformPoint(glm::vec3 world) const;
  glm::vec3 transformDirection(glm::vec3 local) const { return rotation() * local; }

  static glm::quat fromEuler(glm::vec3 degrees);
  static glm::vec3 toEuler(glm::quat rotation);

 private:
  friend class GameObject;
  friend class EngineInternals;
  void detachFromParent();
  // Marks this transform and its subtree for recomputation. A marked transform's
  // descendants are all marked too, so the walk stops at one already marked.
  void invalidateWorld();
  // Sets a local value; the subtree is marked only when the value changed, bit for bit,
  // so that a script setting the same placement every frame leaves every matrix (and
  // what is kept from them, as colliders' bounds) as it is.
  template <class T>
  void assign(T& field, const T& value) {
    if (std::memcmp(&field, &value, sizeof(T)) == 0) return;
    field = value;
    invalidateWorld();
  }

  GameObject* owner_;
  glm::vec3 localPosition_{0.0f};
  glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 localScale_{1.0f};
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  mutable glm::mat4 world_{1.0f};
  mutable glm::mat4 inverse_{1.0f};
  mutable std::uint64_t worldVersion_ = 0;
  mutable bool worldStale_ = true;
  mutable bool inverseStale_ = true;
};

}  // namespace meridian
