#pragma once
// Colliders: shapes on scene objects that rays can hit. Shapes are given in the
// object's own space, so they move, turn and scale with it.

#include <cstdint>
#include <glm/vec3.hpp>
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

  // A ray made ready for the quick test of many colliders.
  struct Probe {
    Probe(const Ray& ray, float maxDistance);
    Ray ray;
    glm::vec3 inverseDirection;
    float maxDistance;
    float originReach;  // the largest of the origin's coordinates, in magnitude
    float length;       // of the direction, when maxDistance is finite
  };
  // False only when raycast cannot hit: a test against the shape's box carried into
  // the world, kept until the box or the world matrix changes. Shapes without a box
  // always may be hit.
  bool mayBeHit(const Probe& probe) const;

 protected:
  // A box in the object's own space that holds the whole shape.
  struct LocalBounds {
    glm::vec3 lo{0.0f};
    glm::vec3 hi{0.0f};
    bool operator==(const LocalBounds&) const = default;
  };
  // The shape's box, or none for a shape that every ray is tested against in full.
  virtual std::optional<LocalBounds> localBounds() const { return std::nullopt; }

  // Entry parameter t >= 0 of the local ray origin + t * direction, or none.
  virtual std::optional<float> intersectLocal(glm::vec3 origin, glm::vec3 direction) const = 0;
  // Narrows [enter, exit] to the parameters at which origin + t * direction lies
  // within [lo, hi] on one axis; false once nothing is left.
  static bool clipSlab(float origin, float direction, float lo, float hi, float& enter, float& exit);

 private:
  void refreshBounds(const LocalBounds& local, std::uint64_t version) const;

  int layer_ = Physics::kDefaultLayer;
  mutable std::uint64_t boundsVersion_ = 0;
  mutable LocalBounds boundsLocal_;
  mutable glm::vec3 worldCenter_{0.0f};
  mutable glm::vec3 worldHalf_{0.0f};
  // The widening of the world box, per metre of the coordinates involved.
  mutable float slackPerMetre_ = 0.0f;
  mutable float extent_ = 0.0f;
  mutable bool cullable_ = false;
};

class SphereCollider : public Collider {
 public:
  glm::vec3 center{0.0f};
  float radius = 0.5f;

 protected:
  std::optional<float> intersectLocal(glm::vec3 origin, glm::vec3 direction) const override;
  std::optional<LocalBounds> localBounds() const override;
};

class BoxCollider : public Collider {
 public:
  glm::vec3 center{0.0f};
  glm::vec3 size{1.0f};

 protected:
  std::optional<float> intersectLocal(glm::vec3 origin, glm::vec3 direction) const override;
  std::optional<LocalBounds> localBounds() const override;
};

}  // namespace meridian
