#pragma once
// Colliders: shapes on scene objects that rays can hit. Shapes are given in the
// object's own space, so they move, turn and scale with it.

#include <optional>

#include "platform/engine/component.h"
#include "platform/physics/physics.h"

namespace meridian {

class Collider : public Component {
 public:
  Collider();
  ~Collider() override;

  int layer() const { return layer_; }
  // Moves the collider to another layer (0 to 31).
  void setLayer(int layer);

  // Where the ray first enters the shape within maxDistance, or none. The shape
  // meets the ray in its object's space, and the entry point is turned back into
  // world terms.
  std::optional<RaycastHit> raycast(const Ray& ray, float maxDistance) const;

 protected:
  // Entry parameter t >= 0 of the local ray origin + t * direction, or none.
  virtual std::optional<float> intersectLocal(glm::vec3 origin, glm::vec3 direction) const = 0;
  // Narrows [enter, exit] to the parameters at which origin + t * direction lies
  // within [lo, hi] on one axis; false once nothing is left.
  static bool clipSlab(float origin, float direction, float lo, float hi, float& enter, float& exit);

 private:
  int layer_ = Physics::kDefaultLayer;
};

class SphereCollider : public Collider {
 public:
  glm::vec3 center{0.0f};
  float radius = 0.5f;

 protected:
  std::optional<float> intersectLocal(glm::vec3 origin, glm::vec3 direction) const override;
};

class BoxCollider : public Collider {
 public:
  glm::vec3 center{0.0f};
  glm::vec3 size{1.0f};

 protected:
  std::optional<float> intersectLocal(glm::vec3 origin, glm::vec3 direction) const override;
};

}  // namespace meridian
