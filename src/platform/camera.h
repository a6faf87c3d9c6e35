#pragma once
// A camera: its placement is its object's transform. The main camera is the first
// active one tagged "MainCamera".

#include "platform/component.h"

namespace meridian {

class Camera : public Component {
 public:
  static constexpr const char* kMainCameraTag = "MainCamera";
  float fieldOfView = 60.0f;
  float nearClip = 0.3f;
  float farClip = 1000.0f;

  // The main camera, or nullptr when the scene has none.
  static Camera* main();
};

}  // namespace meridian
