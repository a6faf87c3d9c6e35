#include "platform/physics/physics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <stdexcept>

#include "platform/engine/game_object.h"
#include "platform/physics/collider.h"

namespace meridian {
namespace {

constexpr glm::vec3 kDefaultGravity{0.0f, -9.81f, 0.0f};

struct ColliderRegistry {
  // Per layer, in creation order.
  std::array<std::vector<Collider*>, Physics::kLayerCount> layers;
  glm::vec3 gravity = kDefaultGravity;
};

ColliderRegistry& colliderRegistry() {
  static ColliderRegistry r;
  return r;
}

// Hands every hit of the query to `take`, in the query's order.
template <class Take>
void eachHit(const Ray& ray, float maxDistance, std::uint32_t mask, Take&& take) {
  float length = glm::length(ray.direction);
  if (!(length > 0.0f) || !(maxDistance >= 0.0f)) return;
  Ray unit{ray.origin, ray.direction / length};
  const Collider::Probe probe(unit, maxDistance);
  for (int layer = 0; layer < Physics::kLayerCount; ++layer) {
    if (!(mask & Physics::layerBit(layer))) continue;
    for (Collider* collider : colliderRegistry().layers[layer]) {
      // The bounds first: they rule most colliders out, and more cheaply than the hierarchy's flags.
      if (!collider->mayBeHit(probe)) continue;
      if (!collider->isActiveAndEnabled() || collider->gameObject().isDestroyed()) continue;
      if (std::optional<RaycastHit> hit = collider->raycast(unit, maxDistance)) take(*hit);
    }
  }
}

}  // namespace

// --- Physics ------------------------------------------------------------------

std::vector<RaycastHit> Physics::raycastAll(const Ray& ray, float maxDistance, std::uint32_t mask) {
  std::vector<RaycastHit> hits;
  eachHit(ray, maxDistance, mask, [&](const RaycastHit& hit) { hits.push_back(hit); });
  return hits;
}

// Every character probes the ground every frame: the last hit is kept, no list is made.
std::optional<float> Physics::groundBelow(glm::vec3 from) {
  std::optional<float> ground;
  eachHit({from, {0.0f, -1.0f, 0.0f}}, std::numeric_limits<float>::infinity(), kGroundLayers,
          [&](const RaycastHit& hit) { ground = hit.point.y; });
  return ground;
}

glm::vec3 Physics::gravity() { return colliderRegistry().gravity; }

void Physics::setGravity(glm::vec3 gravity) { colliderRegistry().gravity = gravity; }

void Physics::add(Collider* collider) { colliderRegistry().layers[collider->layer()].push_back(collider); }

void Physics::remove(Collider* collider) {
  auto& list = colliderRegistry().layers[collider->layer()];
  list.erase(std::find(list.begin(), list.end(), collider));
}

void Physics::reset() {
  // Colliders still alive keep their registration; only the world settings return.
  colliderRegistry().gravity = kDefaultGravity;
}

// --- Collider -----------------------------------------------------------------

Collider::Collider() { Physics::add(this); }

Collider::~Collider() { Physics::remove(this); }

void Collider::setLayer(int layer) {
  if (layer < 0 || layer >= Physics::kLayerCount) throw std::out_of_range("collider layer out of range");
  if (layer == layer_) return;
  Physics::remove(this);
  layer_ = layer;
  Physics::add(this);
}

std::optional<RaycastHit> Collider::raycast(const Ray& ray, float maxDistance) const {
  const glm::mat4& toWorld = transform().worldMatrix();
  const glm::mat4& toLocal = transform().worldInverse();
  glm::vec3 origin = glm::vec3(toLocal * glm::vec4(ray.origin, 1.0f));
  glm::vec3 direction = glm::vec3(toLocal * glm::vec4(ray.direction, 0.0f));
  std::optional<float> t = intersectLocal(origin, direction);
  if (!t) return std::nullopt;
  glm::vec3 point = glm::vec3(toWorld * glm::vec4(origin + *t * direction, 1.0f));
  float distance = glm::length(point - ray.origin);
  if (distance > maxDistance) return std::nullopt;
  return RaycastHit{const_cast<Collider*>(this), &gameObject(), point, distance};
}

namespace {

float largest(glm::vec3 v) { return std::max({v.x, v.y, v.z}); }

float frobenius(const glm::mat4& m) {
  float sum = 0.0f;
  for (int c = 0; c < 3; ++c) sum += glm::dot(glm::vec3(m[c]), glm::vec3(m[c]));
  return std::sqrt(sum);
}

}  // namespace

void Collider::refreshBounds(const LocalBounds& local, std::uint64_t version) const {
  const glm::mat4& toWorld = transform().worldMatrix();
  const glm::mat4& toLocal = transform().worldInverse();
  const glm::vec3 center = 0.5f * (local.lo + local.hi);
  const glm::vec3 half = 0.5f * (local.hi - local.lo);
  worldCenter_ = glm::vec3(toWorld * glm::vec4(center, 1.0f));
  worldHalf_ = glm::abs(glm::vec3(toWorld[0])) * half.x + glm::abs(glm::vec3(toWorld[1])) * half.y +
               glm::abs(glm::vec3(toWorld[2])) * half.z;
  extent_ = largest(glm::abs(worldCenter_)) + largest(worldHalf_);
  // The exact test works in the object's space: a point it finds may lie outside the
  // shape by rounding, the more so the farther the coordinates are from zero and the
  // worse the matrix is conditioned (the product of the norms bounds that). A ray
  // that grazes a sphere from afar is the worst: the sphere's discriminant cancels,
  // and a miss by up to some 0.08 % of the distance can come out a hit. The box is
  // widened by several times that, 0.6 % of the coordinates at the least; a matrix
  // too far from a rotation and scale, or one that is not finite, turns the cull off.
  const float condition = frobenius(toWorld) * frobenius(toLocal);
  slackPerMetre_ = 2e-3f * condition;
  cullable_ = condition < 1e4f && std::isfinite(extent_) && std::isfinite(toLocal[3].x + toLocal[3].y + toLocal[3].z);
  boundsLocal_ = local;
  boundsVersion_ = version;
}

Collider::Probe::Probe(const Ray& r, float distance)
    : ray(r),
      inverseDirection(1.0f / r.direction),
      maxDistance(distance),
      originReach(largest(glm::abs(r.origin))),
      // Without a limit the distance is never needed: the ground probes spare the root.
      length(distance < std::numeric_limits<float>::infinity() ? glm::length(r.direction) : 1.0f) {}

bool Collider::mayBeHit(const Probe& probe) const {
  const std::optional<LocalBounds> local = localBounds();
  if (!local) return true;
  const std::uint64_t version = transform().worldVersion();
  if (version != boundsVersion_ || !(*local == boundsLocal_)) refreshBounds(*local, version);
  if (!cullable_) return true;
  const float margin = slackPerMetre_ * (probe.originReach + extent_);
  // Along the ray in its own parameter, which a direction not of unit length
  // stretches. Along an axis the ray does not move, the infinite inverse puts both
  // ends of the slab on one side when the origin is outside it. Every comparison is
  // false for a NaN, which so never rules a collider out.
  float enter = 0.0f;
  float exit = (probe.maxDistance + margin) / probe.length;
  for (int axis = 0; axis < 3; ++axis) {
    const float origin = probe.ray.origin[axis], inverse = probe.inverseDirection[axis];
    float t1 = (worldCenter_[axis] - worldHalf_[axis] - margin - origin) * inverse;
    float t2 = (worldCenter_[axis] + worldHalf_[axis] + margin - origin) * inverse;
    if (t1 > t2) std::swap(t1, t2);
    if (t1 > enter) enter = t1;
    if (t2 < exit) exit = t2;
  }
  return !(enter > exit);
}

bool Collider::clipSlab(float origin, float direction, float lo, float hi, float& enter, float& exit) {
  if (direction == 0.0f) return origin >= lo && origin <= hi;
  float t1 = (lo - origin) / direction, t2 = (hi - origin) / direction;
  if (t1 > t2) std::swap(t1, t2);
  enter = std::max(enter, t1);
  exit = std::min(exit, t2);
  return enter <= exit;
}

std::optional<float> SphereCollider::intersectLocal(glm::vec3 origin, glm::vec3 direction) const {
  glm::vec3 oc = origin - center;
  float a = glm::dot(direction, direction);
  float b = glm::dot(oc, direction);
  float c = glm::dot(oc, oc) - radius * radius;
  if (c <= 0.0f || a <= 0.0f) return std::nullopt;  // inside, or a degenerate ray
  float disc = b * b - a * c;
  if (disc < 0.0f) return std::nullopt;
  float t = (-b - std::sqrt(disc)) / a;
  if (t < 0.0f) return std::nullopt;
  return t;
}

std::optional<Collider::LocalBounds> SphereCollider::localBounds() const {
  const glm::vec3 reach(std::abs(radius));
  return LocalBounds{center - reach, center + reach};
}

std::optional<Collider::LocalBounds> BoxCollider::localBounds() const {
  const glm::vec3 half = 0.5f * glm::abs(size);
  return LocalBounds{center - half, center + half};
}

std::optional<float> BoxCollider::intersectLocal(glm::vec3 origin, glm::vec3 direction) const {
  glm::vec3 lo = center - size * 0.5f;
  glm::vec3 hi = center + size * 0.5f;
  bool inside = true;
  float enter = -std::numeric_limits<float>::infinity();
  float exit = std::numeric_limits<float>::infinity();
  for (int axis = 0; axis < 3; ++axis) {
    if (origin[axis] <= lo[axis] || origin[axis] >= hi[axis]) inside = false;
    if (!clipSlab(origin[axis], direction[axis], lo[axis], hi[axis], enter, exit)) return std::nullopt;
  }
  if (inside || enter < 0.0f) return std::nullopt;
  return enter;
}

}  // namespace meridian
