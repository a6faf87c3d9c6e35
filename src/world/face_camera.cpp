#include "world/face_camera.h"

#include <algorithm>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/drawing/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/time.h"
#include "world/encounter_camera.h"

namespace meridian {

void faceCamera::update() {
  Camera* camera = encounterCamera();
  if (!camera) return;
  glm::vec3 v = transform().position() - camera->transform().position();
  glm::vec3 flat{v.x, 0.0f, v.z};
  glm::quat wanted(1.0f, 0.0f, 0.0f, 0.0f);
  if (glm::length(flat) > 1e-6f) wanted = glm::quatLookAtLH(glm::normalize(flat), glm::vec3(0.0f, 1.0f, 0.0f));
  float t = std::clamp(static_cast<float>(Time::deltaTime()), 0.0f, 1.0f);
  transform().setRotation(glm::slerp(transform().rotation(), wanted, t));
}

void UIAlwaysFaceCamera::update() {
  Camera* camera = Camera::main();
  if (!camera) return;
  transform().lookAt(camera->transform().position(), camera->transform().up());
}

}  // namespace meridian
