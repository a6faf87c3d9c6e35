#pragma once
// Physics queries: rays against the colliders of the scene, and gravity. Colliders
// sit on layers; a query names the layers it sees. Hits come in the query's own
// order: by layer, then by the colliders' creation order. Nothing is sorted by
// distance, as callers that want the nearest must say so themselves.

#include <cstdint>
#include <glm/vec3.hpp>
#include <limits>
#include <optional>
#include <vector>

namespace meridian {

class Collider;
class GameObject;

struct Ray {
  glm::vec3 origin{0.0f};
  // Normalised by the queries.
  glm::vec3 direction{0.0f, 0.0f, 1.0f};
};

struct RaycastHit {
  Collider* collider = nullptr;
  GameObject* object = nullptr;
  glm::vec3 point{0.0f};
  float distance = 0.0f;
};

class Physics {
 public:
  static constexpr int kLayerCount = 32;
  // Objects that stand on the world (terrain, scenery).
  static constexpr int kDefaultLayer = 0;
  // Character markers: tapped to select, but not ground to stand on.
  static constexpr int kMarkerLayer = 9;
  static constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;
  static constexpr std::uint32_t layerBit(int layer) { return 1u << layer; }
  // What a ground probe stands on: everything but the markers.
  static constexpr std::uint32_t kGroundLayers = kAllLayers & ~(1u << kMarkerLayer);

  // Every collider the ray enters within maxDistance, on active objects and the
  // layers of mask. A ray that starts inside a collider does not hit it.
  static std::vector<RaycastHit> raycastAll(const Ray& ray, float maxDistance = std::numeric_limits<float>::infinity(),
                                            std::uint32_t mask = kAllLayers);

  // The height of the ground straight below `from`: of the ground layers' colliders a
  // ray straight down meets, the one the query lists last; none when it meets nothing.
  static std::optional<float> groundBelow(glm::vec3 from);

  // Gravity of the physics world, metres per second squared.
  static glm::vec3 gravity();
  static void setGravity(glm::vec3 gravity);

 private:
  friend class Collider;
  friend class Engine;
  static void add(Collider* collider);
  static void remove(Collider* collider);
  static void reset();
};

}  // namespace meridian
