#include "platform/device/map_kit.h"

#include <cmath>
#include <glm/trigonometric.hpp>

#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/physics/physics.h"

namespace meridian {
namespace {

struct MapKitState {
  int views = 0;
  MapKit::Origin origin;
  ComponentRef<Camera> camera;
};

MapKitState& mapKitState() {
  static MapKitState s;
  return s;
}

[[maybe_unused]] const bool mapKitResetRegistered = Engine::addResetHook([] { MapKit::reset(); });

// Above any ground the world has.
constexpr float kProbeHeight = 100000.0f;

// The ground under a point of the local frame, metres: the kit stands its interest
// points on the terrain of the scene, 0 where none is loaded.
double groundMetres(double east, double north) {
  return Physics::groundBelow({static_cast<float>(east), kProbeHeight, static_cast<float>(north)}).value_or(0.0f);
}

}  // namespace

bool MapKit::isRunning() { return mapKitState().views > 0; }

void MapKit::setOriginPoint(double latitude, double longitude, double altitude) {
  mapKitState().origin = {latitude, longitude, altitude};
}

MapKit::Origin MapKit::originPoint() { return mapKitState().origin; }

void MapKit::setControlledCamera(Camera* camera) { mapKitState().camera = camera; }
bool MapKit::hasControlledCamera() { return static_cast<bool>(mapKitState().camera); }
Camera* MapKit::controlledCamera() { return mapKitState().camera.get(); }
void MapKit::clearControlledCamera() { mapKitState().camera = nullptr; }

void MapKit::moveTo(double latitude, double longitude, double distance, double heading, double tilt) {
  Camera* camera = controlledCamera();
  if (!camera) return;
  const Origin& origin = mapKitState().origin;
  // The interest point in degrees around the origin; the distance turned into degrees.
  const double x = longitude - origin.longitude;
  const double z = latitude - origin.latitude;
  const double y = groundMetres(x * kMetresPerDegree, z * kMetresPerDegree) / kMetresPerDegree;
  const double d = distance / kMetresPerDegree;
  const double h = glm::radians(heading);
  const double t = glm::radians(tilt);
  // The camera faces (sin h cos t, -sin t, cos h cos t) and stands d behind the point.
  const double forwardX = std::sin(h) * std::cos(t);
  const double forwardY = -std::sin(t);
  const double forwardZ = std::cos(h) * std::cos(t);
  Transform& placement = camera->transform();
  placement.setPosition({static_cast<float>(x - d * forwardX), static_cast<float>(y - d * forwardY),
                         static_cast<float>(z - d * forwardZ)});
  placement.setRotation(Transform::fromEuler({static_cast<float>(tilt), static_cast<float>(heading), 0.0f}));
}

void MapKit::reset() { mapKitState() = MapKitState{}; }

void MapKit::viewStarted() { ++mapKitState().views; }

void MapKit::viewGone() {
  if (mapKitState().views > 0) --mapKitState().views;
}

MapView::~MapView() {
  if (counted_) MapKit::viewGone();
}

void MapView::start() {
  counted_ = true;
  MapKit::viewStarted();
}

void MapView::onDestroy() {
  if (!counted_) return;
  counted_ = false;
  MapKit::viewGone();
}

}  // namespace meridian
