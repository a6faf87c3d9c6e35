#pragma once
// The device's motion sensors: accelerometer, the gyroscope's gravity vector and the
// orientation in which the device is held. Linux machines have none, so the only
// backend is a settable simulation, by default a phone lying face up on a table.

#include <glm/vec3.hpp>

namespace meridian {

// Orientation codes, as mobile platforms number them.
enum class DeviceOrientation {
  Unknown = 0,
  Portrait = 1,
  PortraitUpsideDown = 2,
  LandscapeLeft = 3,
  LandscapeRight = 4,
  FaceUp = 5,
  FaceDown = 6,
};

class MotionSensors {
 public:
  virtual ~MotionSensors() = default;
  // Acceleration in units of g, device axes.
  virtual glm::vec3 acceleration() const = 0;
  // Direction and size of gravity in units of g, device axes.
  virtual glm::vec3 gravity() const = 0;
  virtual DeviceOrientation deviceOrientation() const = 0;
};

class SimulatedMotionSensors final : public MotionSensors {
 public:
  glm::vec3 accelerationValue{0.0f, 0.0f, -1.0f};
  glm::vec3 gravityValue{0.0f, 0.0f, -1.0f};
  DeviceOrientation orientation = DeviceOrientation::FaceUp;

  glm::vec3 acceleration() const override { return accelerationValue; }
  glm::vec3 gravity() const override { return gravityValue; }
  DeviceOrientation deviceOrientation() const override { return orientation; }
};

}  // namespace meridian
