#include "platform/device/device_services.h"

#include <stdexcept>

#include "platform/backends/simulated_location_service.h"
#include "platform/engine/engine.h"

namespace meridian {
namespace {

DeviceServices& installedDeviceServices() {
  static DeviceServices services = DeviceServices::simulatedDefault();
  return services;
}

[[maybe_unused]] const bool deviceServicesResetRegistered = Engine::addResetHook([] { DeviceServices::reset(); });

}  // namespace

const DeviceServices& DeviceServices::current() { return installedDeviceServices(); }

void DeviceServices::install(DeviceServices services) {
  if (!services.location) throw std::invalid_argument("device services need a location service");
  if (!services.motion) throw std::invalid_argument("device services need motion sensors");
  installedDeviceServices() = std::move(services);
}

DeviceServices DeviceServices::simulatedDefault() {
  return {std::make_shared<SimulatedLocationService>(GeoPoint{kDefaultLatitude, kDefaultLongitude, 0.0}),
          std::make_shared<FixedCompass>(0.0f), std::make_shared<SimulatedMotionSensors>()};
}

void DeviceServices::reset() { installedDeviceServices() = simulatedDefault(); }

}  // namespace meridian
