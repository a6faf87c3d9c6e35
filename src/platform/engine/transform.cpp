#include "platform/engine/transform.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>
#include <stdexcept>

#include "platform/engine/game_object.h"

namespace meridian {
namespace {

float wrapDegrees(float degrees) {
  float d = std::fmod(degrees, 360.0f);
  if (d < 0.0f) d += 360.0f;
  if (d >= 360.0f) d -= 360.0f;
  return d;
}

// Versions of world matrices, unique across transforms; 0 is never handed out.
std::uint64_t lastWorldVersion = 0;

}  // namespace

const glm::mat4& Transform::worldMatrix() const {
  if (worldStale_) {
    glm::mat4 local = glm::translate(glm::mat4(1.0f), localPosition_) * glm::toMat4(localRotation_) *
                      glm::scale(glm::mat4(1.0f), localScale_);
    world_ = parent_ ? parent_->worldMatrix() * local : local;
    worldVersion_ = ++lastWorldVersion;
    worldStale_ = false;
  }
  return world_;
}

const glm::mat4& Transform::worldInverse() const {
  if (inverseStale_) {
    inverse_ = glm::inverse(worldMatrix());
    inverseStale_ = false;
  }
  return inverse_;
}

void Transform::invalidateWorld() {
  if (worldStale_) return;
  worldStale_ = true;
  inverseStale_ = true;
  for (Transform* child : children_) child->invalidateWorld();
}

glm::vec3 Transform::position() const { return parent_ ? parent_->transformPoint(localPosition_) : localPosition_; }

void Transform::setPosition(glm::vec3 world) {
  assign(localPosition_, parent_ ? parent_->inverseTransformPoint(world) : world);
}

glm::quat Transform::rotation() const {
  return parent_ ? glm::normalize(parent_->rotation() * localRotation_) : localRotation_;
}

void Transform::setRotation(glm::quat world) {
  world = glm::normalize(world);
  assign(localRotation_, parent_ ? glm::normalize(glm::inverse(parent_->rotation()) * world) : world);
}

glm::vec3 Transform::lossyScale() const { return parent_ ? parent_->lossyScale() * localScale_ : localScale_; }

glm::vec3 Transform::transformPoint(glm::vec3 local) const { return glm::vec3(worldMatrix() * glm::vec4(local, 1.0f)); }

glm::vec3 Transform::inverseTransformPoint(glm::vec3 world) const {
  return glm::vec3(worldInverse() * glm::vec4(world, 1.0f));
}

glm::vec3 Transform::forward() const { return rotation() * glm::vec3(0.0f, 0.0f, 1.0f); }
glm::vec3 Transform::up() const { return rotation() * glm::vec3(0.0f, 1.0f, 0.0f); }
glm::vec3 Transform::right() const { return rotation() * glm::vec3(1.0f, 0.0f, 0.0f); }

void Transform::lookAt(glm::vec3 worldPoint, glm::vec3 worldUp) {
  glm::vec3 dir = worldPoint - position();
  if (glm::length(dir) < 1e-6f) return;
  dir = glm::normalize(dir);
  // Looking straight along the up axis: pick another up so that the basis exists.
  if (std::abs(glm::dot(dir, glm::normalize(worldUp))) > 0.9999f) worldUp = {0.0f, 0.0f, 1.0f};
  setRotation(glm::quatLookAtLH(dir, worldUp));
}

void Transform::rotate(glm::vec3 eulerDegrees) {
  assign(localRotation_, glm::normalize(localRotation_ * fromEuler(eulerDegrees)));
}

glm::quat Transform::fromEuler(glm::vec3 degrees) {
  glm::vec3 r = glm::radians(degrees);
  glm::quat qx = glm::angleAxis(r.x, glm::vec3(1, 0, 0));
  glm::quat qy = glm::angleAxis(r.y, glm::vec3(0, 1, 0));
  glm::quat qz = glm::angleAxis(r.z, glm::vec3(0, 0, 1));
  return glm::normalize(qy * qx * qz);
}

glm::vec3 Transform::toEuler(glm::quat rotation) {
  // The rotation is Ry * Rx * Rz; read the angles back from its matrix.
  // glm matrices are column-major: m[column][row].
  glm::mat3 m = glm::mat3_cast(glm::normalize(rotation));
  float r12 = m[2][1];
  float x = std::asin(std::clamp(-r12, -1.0f, 1.0f));
  float y, z;
  if (std::abs(r12) < 0.99999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0.0f;
  }
  return {wrapDegrees(glm::degrees(x)), wrapDegrees(glm::degrees(y)), wrapDegrees(glm::degrees(z))};
}

void Transform::setParent(Transform* parent, bool worldPositionStays) {
  if (parent == parent_) return;
  if (parent && (parent == this || parent->isChildOf(*this))) {
    throw std::invalid_argument("a transform cannot be parented inside its own subtree");
  }
  glm::vec3 worldPos = position();
  glm::quat worldRot = rotation();
  glm::vec3 worldScale = lossyScale();
  detachFromParent();
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  invalidateWorld();
  if (worldPositionStays) {
    setPosition(worldPos);
    setRotation(worldRot);
    glm::vec3 ps = parent_ ? parent_->lossyScale() : glm::vec3(1.0f);
    localScale_ = {ps.x != 0 ? worldScale.x / ps.x : worldScale.x, ps.y != 0 ? worldScale.y / ps.y : worldScale.y,
                   ps.z != 0 ? worldScale.z / ps.z : worldScale.z};
    invalidateWorld();
  }
}

void Transform::detachFromParent() {
  if (!parent_) return;
  auto& siblings = parent_->children_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  parent_ = nullptr;
  invalidateWorld();
}

Transform* Transform::findChild(std::string_view name) const {
  for (Transform* child : children_) {
    if (child->gameObject().name() == name) return child;
  }
  return nullptr;
}

Transform& Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return *t;
}

bool Transform::isChildOf(const Transform& ancestor) const {
  for (const Transform* t = parent_; t; t = t->parent_) {
    if (t == &ancestor) return true;
  }
  return false;
}

}  // namespace meridian
