#include "platform/drawing/camera.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>
#include <vector>

#include "platform/engine/game_object.h"
#include "platform/engine/input.h"

namespace meridian {
namespace {

// Every camera alive, in creation order.
std::vector<Camera*>& cameras() {
  static std::vector<Camera*> all;
  return all;
}

float aspect() {
  return Screen::height() > 0 ? static_cast<float>(Screen::width()) / static_cast<float>(Screen::height()) : 1.0f;
}

}  // namespace

Camera::Camera() { cameras().push_back(this); }

Camera::~Camera() { std::erase(cameras(), this); }

Camera* Camera::main() {
  for (Camera* camera : cameras()) {
    GameObject& object = camera->gameObject();
    if (object.isDestroyed() || !object.activeInHierarchy() || !object.compareTag(kMainCameraTag)) continue;
    // The first camera component of the object, as a lookup by tag would find.
    if (object.getComponent<Camera>() == camera && camera->enabled()) return camera;
  }
  return nullptr;
}

Ray Camera::screenPointToRay(glm::vec2 screenPoint) const {
  float halfHeight = std::tan(glm::radians(fieldOfView) * 0.5f);
  float ndcX = Screen::width() > 0 ? 2.0f * screenPoint.x / static_cast<float>(Screen::width()) - 1.0f : 0.0f;
  float ndcY = Screen::height() > 0 ? 2.0f * screenPoint.y / static_cast<float>(Screen::height()) - 1.0f : 0.0f;
  const Transform& t = transform();
  glm::vec3 direction = t.forward() + t.right() * (ndcX * halfHeight * aspect()) + t.up() * (ndcY * halfHeight);
  return Ray{t.position(), glm::normalize(direction)};
}

glm::vec3 Camera::worldToScreenPoint(glm::vec3 world) const {
  const Transform& t = transform();
  glm::vec3 v = world - t.position();
  float depth = glm::dot(v, t.forward());
  float halfHeight = std::tan(glm::radians(fieldOfView) * 0.5f);
  if (depth == 0.0f) return {0.0f, 0.0f, 0.0f};
  float ndcX = glm::dot(v, t.right()) / (depth * halfHeight * aspect());
  float ndcY = glm::dot(v, t.up()) / (depth * halfHeight);
  return {(ndcX + 1.0f) * 0.5f * static_cast<float>(Screen::width()),
          (ndcY + 1.0f) * 0.5f * static_cast<float>(Screen::height()), depth};
}

}  // namespace meridian
