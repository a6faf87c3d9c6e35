#include "desk_walker.h"

#include <cmath>
#include <glm/geometric.hpp>
#include <numbers>

#include "core/scene_names.h"
#include "platform/drawing/camera.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/transform.h"
#include "wire/text.h"
#include "world/input_logic.h"

namespace meridian::app {
namespace {

bool anyHeld(std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    if (Input::keyHeld(key)) return true;
  }
  return false;
}

std::string_view trimmedSetting(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

std::string pace(double metresPerSecond) { return " at " + text::formatDouble(metresPerSecond) + " m/s"; }

}  // namespace

WalkKeys heldWalkKeys() {
  return {anyHeld({"Up", "W"}), anyHeld({"Down", "S"}), anyHeld({"Left", "A"}), anyHeld({"Right", "D"})};
}

std::optional<double> walkBearing(const WalkKeys& keys, glm::vec3 cameraForward, glm::vec3 cameraUp, double latitude) {
  const float ahead = static_cast<float>(keys.forward) - static_cast<float>(keys.back);
  const float aside = static_cast<float>(keys.right) - static_cast<float>(keys.left);
  glm::vec2 forward(cameraForward.x, cameraForward.z);
  if (glm::length(forward) < 1e-3f) forward = {cameraUp.x, cameraUp.z};
  if (glm::length(forward) < 1e-3f) return std::nullopt;
  forward = glm::normalize(forward);
  // Facing north, the right hand points east.
  const glm::vec2 right(forward.y, -forward.x);
  const glm::vec2 way = forward * ahead + right * aside;
  if (glm::length(way) < 1e-4f) return std::nullopt;
  const double east = way.x * std::cos(latitude * std::numbers::pi / 180.0);
  const double degrees = std::atan2(east, static_cast<double>(way.y)) * 180.0 / std::numbers::pi;
  return std::fmod(degrees + 360.0, 360.0);
}

std::string compassPoint(double bearing) {
  static const char* const kPoints[] = {"north", "north-east", "east", "south-east",
                                        "south", "south-west", "west", "north-west"};
  const double turned = std::fmod(std::fmod(bearing, 360.0) + 360.0 + 22.5, 360.0);
  return kPoints[static_cast<int>(turned / 45.0) % 8];
}

std::shared_ptr<SimulatedLocationService> walkablePhone(std::string_view gpsSetting, const DeviceServices& devices) {
  const std::string_view kind = trimmedSetting(gpsSetting);
  if (!kind.starts_with("fixed:") && !kind.starts_with("route:")) return nullptr;
  return std::dynamic_pointer_cast<SimulatedLocationService>(devices.location);
}

DeskWalker::DeskWalker(std::shared_ptr<SimulatedLocationService> phone) : phone_(std::move(phone)) {}

DeskWalker::~DeskWalker() {
  if (mode_ != Mode::Standing) phone_->stopWalking();
}

void DeskWalker::act() {
  if (SceneManager::activeSceneName() != assets::kEncounter) {
    // Out of the game the keys walk nobody.
    if (mode_ != Mode::Standing) stop();
    keys_ = {};
    return;
  }
  // The tap went down in the last frame, the keys in this one: the keys are newer.
  if (std::optional<LocationTracking::Geographic> tap = InputLogic::takeGroundTap()) {
    walkToTap({tap->latitude, tap->longitude, phone_->position().altitude});
  }

  const WalkKeys keys = heldWalkKeys();
  const bool running = Input::shiftHeld();
  const bool pressed = (keys.forward && !keys_.forward) || (keys.back && !keys_.back) || (keys.left && !keys_.left) ||
                       (keys.right && !keys_.right);
  const bool changed = keys != keys_ || running != running_;
  keys_ = keys;
  running_ = running;
  // A release or Shift changes only a walk of the keys; a press takes over any walk.
  if (pressed || (changed && mode_ == Mode::Keys)) {
    // The direction is taken when the keys change, not every frame: with the compass
    // following the walk, the camera turns after it, and a sideways walk would circle.
    const Camera* camera = Camera::main();
    std::optional<double> bearing;
    if (camera) {
      const Transform& eye = camera->transform();
      bearing = walkBearing(keys, eye.forward(), eye.up(), phone_->position().latitude);
    }
    if (bearing) {
      walkWithKeys(*bearing, running);
    } else if (mode_ == Mode::Keys) {
      stop();
    }
  }

  if (mode_ == Mode::Tap && !phone_->walking()) {
    mode_ = Mode::Standing;
    Log::info("Stopped");
  }
}

void DeskWalker::walkWithKeys(double bearing, bool running) {
  const double speed = running ? kRunningPace : kWalkingPace;
  phone_->walk(bearing, speed);
  mode_ = Mode::Keys;
  Log::info("Walking " + compassPoint(bearing) + pace(speed));
}

void DeskWalker::walkToTap(const GeoPoint& target) {
  const GeoPoint here = phone_->position();
  const double distance = distanceInMeters(here.latitude, here.longitude, target.latitude, target.longitude);
  phone_->walkTo(target, kWalkingPace);
  mode_ = Mode::Tap;
  Log::info("Walking to a point " + text::formatRounded(distance) + " m " +
            compassPoint(bearingInDegrees(here.latitude, here.longitude, target.latitude, target.longitude)) +
            pace(kWalkingPace));
}

void DeskWalker::stop() {
  phone_->stopWalking();
  mode_ = Mode::Standing;
  Log::info("Stopped");
}

}  // namespace meridian::app
