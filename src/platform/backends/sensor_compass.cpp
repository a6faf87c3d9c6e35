#include "platform/backends/sensor_compass.h"

#include <gio/gio.h>

#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/backends/glib_worker.h"
#include "platform/engine/log.h"

namespace meridian {
namespace {

constexpr const char* kSensorProxyName = "net.hadess.SensorProxy";
constexpr const char* kCompassPath = "/net/hadess/SensorProxy/Compass";
constexpr const char* kCompassInterface = "net.hadess.SensorProxy.Compass";
constexpr int kSensorCallTimeoutMs = 5000;

}  // namespace

struct SensorCompass::Shared {
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  float heading = 0.0f;
  std::uint64_t changes = 0;

  // The worker's own.
  GDBusConnection* bus = nullptr;
  guint propertiesSignal = 0;
  bool claimed = false;

  void takeHeading(GVariant* value) {
    if (!g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE)) return;
    double degrees = g_variant_get_double(value);
    // The proxy reports a negative heading while it has none yet.
    if (!(degrees >= 0.0)) return;
    std::lock_guard lock(mutex);
    heading = normalizeDegrees(static_cast<float>(degrees));
    ++changes;
    changed.notify_all();
  }

  GVariant* call(const char* interface, const char* method, GVariant* parameters, const GVariantType* reply,
                 GError** error) {
    return g_dbus_connection_call_sync(bus, kSensorProxyName, kCompassPath, interface, method, parameters, reply,
                                       G_DBUS_CALL_FLAGS_NONE, kSensorCallTimeoutMs, nullptr, error);
  }

  // Claims the compass; the reason when there is none to claim.
  std::string connect() {
    GError* error = nullptr;
    bus = openSystemBus(&error);
    if (!bus) {
      std::string why = "no system bus: " + glibErrorText(error);
      g_clear_error(&error);
      return why;
    }
    GVariant* has = call("org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", kCompassInterface, "HasCompass"), G_VARIANT_TYPE("(v)"), &error);
    if (!has) {
      std::string why = "no sensor proxy: " + glibErrorText(error);
      g_clear_error(&error);
      return why;
    }
    GVariant* value = nullptr;
    g_variant_get(has, "(v)", &value);
    bool present = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
    g_variant_unref(value);
    g_variant_unref(has);
    if (!present) return "the sensor proxy has no compass";

    propertiesSignal = g_dbus_connection_signal_subscribe(
        bus, kSensorProxyName, "org.freedesktop.DBus.Properties", "PropertiesChanged", kCompassPath, kCompassInterface,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           gpointer data) {
          if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return;
          GVariant* changedProperties = g_variant_get_child_value(parameters, 1);
          if (GVariant* degrees = g_variant_lookup_value(changedProperties, "CompassHeading", nullptr)) {
            static_cast<Shared*>(data)->takeHeading(degrees);
            g_variant_unref(degrees);
          }
          g_variant_unref(changedProperties);
        },
        this, nullptr);
    GVariant* claim = call(kCompassInterface, "ClaimCompass", nullptr, nullptr, &error);
    if (!claim) {
      std::string why = "the compass could not be claimed: " + glibErrorText(error);
      g_clear_error(&error);
      return why;
    }
    g_variant_unref(claim);
    claimed = true;
    GVariant* first = call("org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", kCompassInterface, "CompassHeading"), G_VARIANT_TYPE("(v)"), &error);
    if (first) {
      GVariant* degrees = nullptr;
      g_variant_get(first, "(v)", &degrees);
      takeHeading(degrees);
      g_variant_unref(degrees);
      g_variant_unref(first);
    }
    g_clear_error(&error);
    return "";
  }

  void shutdown() {
    if (claimed) {
      GError* error = nullptr;
      if (GVariant* reply = call(kCompassInterface, "ReleaseCompass", nullptr, nullptr, &error)) g_variant_unref(reply);
      g_clear_error(&error);
      claimed = false;
    }
    if (propertiesSignal) g_dbus_connection_signal_unsubscribe(bus, propertiesSignal);
    propertiesSignal = 0;
    if (bus) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    bus = nullptr;
  }
};

SensorCompass::SensorCompass() : shared_(std::make_shared<Shared>()), worker_(std::make_unique<GlibWorker>()) {
  worker_->atExit([shared = shared_] { shared->shutdown(); });
}

SensorCompass::~SensorCompass() = default;

std::shared_ptr<SensorCompass> SensorCompass::claim() {
  std::shared_ptr<SensorCompass> compass(new SensorCompass());
  std::string why;
  compass->worker_->call([&] { why = compass->shared_->connect(); });
  if (!why.empty()) {
    Log::info("No sensor compass: " + why);
    return nullptr;
  }
  Log::info("Sensor compass claimed");
  return compass;
}

float SensorCompass::heading() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->heading;
}

std::uint64_t SensorCompass::changes() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->changes;
}

std::uint64_t SensorCompass::waitForChange(std::uint64_t seen, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(shared_->mutex);
  shared_->changed.wait_for(lock, timeout, [&] { return shared_->changes > seen; });
  return shared_->changes;
}

}  // namespace meridian
