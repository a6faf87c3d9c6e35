#pragma once
// A camera: its placement is its object's transform, looking along its forward axis
// with its up axis up. The main camera is the first active one tagged "MainCamera".
// Screen points are pixels from the bottom left of the screen (Screen's size).

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/component.h"
#include "platform/physics/physics.h"

namespace meridian {

class Camera : public Component {
 public:
  Camera();
  ~Camera() override;

  static constexpr const char* kMainCameraTag = "MainCamera";
  // Vertical field of view, degrees.
  float fieldOfView = 60.0f;
  float nearClip = 0.3f;
  float farClip = 1000.0f;

  // The main camera, or nullptr when the scene has none. Looks through the cameras
  // alone, so the many objects that face the camera every frame stay cheap.
  static Camera* main();

  // The ray from the camera's position through the screen point.
  Ray screenPointToRay(glm::vec2 screenPoint) const;
  // Pixels from the bottom left, and z the distance in front of the camera along
  // its forward axis (negative behind it).
  glm::vec3 worldToScreenPoint(glm::vec3 world) const;
};

}  // namespace meridian
