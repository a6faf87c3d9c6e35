#include "platform/backends/geoclue_location_service.h"

#include <gio/gio.h>

#include <cmath>
#include <condition_variable>
#include <mutex>

#include "platform/backends/glib_worker.h"
#include "platform/engine/log.h"

namespace meridian {
namespace {

constexpr const char* kGeoClueName = "org.freedesktop.GeoClue2";
constexpr const char* kManagerPath = "/org/freedesktop/GeoClue2/Manager";
constexpr const char* kManagerInterface = "org.freedesktop.GeoClue2.Manager";
constexpr const char* kClientInterface = "org.freedesktop.GeoClue2.Client";
constexpr const char* kLocationInterface = "org.freedesktop.GeoClue2.Location";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
// GeoClue may have to start its sources, or ask the agent, before it answers.
constexpr int kGeoClueCallTimeoutMs = 20000;

// Why GeoClue gives no position, as the status line and the log tell it.
enum class GeoClueFailure { NotInstalled, Refused, Vanished, Other };

GeoClueFailure classifyGeoClueError(const GError* error) {
  const std::string name = dbusErrorName(error);
  if (name == "org.freedesktop.DBus.Error.ServiceUnknown" || name == "org.freedesktop.DBus.Error.NameHasNoOwner" ||
      name == "org.freedesktop.DBus.Error.UnknownObject" || name == "org.freedesktop.DBus.Error.UnknownMethod" ||
      name == "org.freedesktop.DBus.Error.UnknownInterface") {
    return GeoClueFailure::NotInstalled;
  }
  if (name == "org.freedesktop.DBus.Error.AccessDenied") return GeoClueFailure::Refused;
  return GeoClueFailure::Other;
}

double nowInSeconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

struct GeoClueLocationService::Shared {
  explicit Shared(Options o) : options(std::move(o)) {}

  const Options options;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  // Requests, main thread to worker.
  bool wanted = false;
  unsigned level = kExact;
  unsigned threshold = 10;
  // What the worker found.
  LocationServiceStatus status = LocationServiceStatus::Stopped;
  bool enabled = true;
  LocationSample sample;
  std::optional<float> course;
  std::optional<float> speed;
  std::string text;
  std::uint64_t changes = 0;

  void noteChange() {
    ++changes;
    changed.notify_all();
  }

  // The worker's own, touched on its thread only.
  GDBusConnection* bus = nullptr;
  guint watch = 0;
  bool ownerSeen = false;
  std::string clientPath;
  guint locationSignal = 0;
  bool active = false;
  unsigned activeLevel = 0;
  unsigned activeThreshold = 0;
  bool fixSinceStart = false;
  std::chrono::steady_clock::time_point retryAt{};
  GSource* retryTimer = nullptr;
  std::string lastWarning;

  // Brings GeoClue's client in line with what the main thread wants.
  void reconcile() {
    bool want;
    unsigned wantLevel, wantThreshold;
    {
      std::lock_guard lock(mutex);
      want = wanted;
      wantLevel = level;
      wantThreshold = threshold;
    }
    if (!want) {
      stopClient();
      return;
    }
    if (active && wantLevel == activeLevel && wantThreshold == activeThreshold) return;
    if (std::chrono::steady_clock::now() < retryAt) {
      scheduleRetry();
      return;
    }
    begin(wantLevel, wantThreshold);
  }

  void scheduleRetry() {
    if (retryTimer) return;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(retryAt - std::chrono::steady_clock::now());
    retryTimer = g_timeout_source_new(static_cast<guint>(std::max<long long>(1, left.count())));
    g_source_set_callback(
        retryTimer,
        [](gpointer data) -> gboolean {
          auto* self = static_cast<Shared*>(data);
          g_source_unref(self->retryTimer);
          self->retryTimer = nullptr;
          self->reconcile();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(retryTimer, g_main_context_get_thread_default());
  }

  // A method of the client object; false (after failing) when it errs.
  bool callClient(const char* method) {
    GError* error = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(bus, kGeoClueName, clientPath.c_str(), kClientInterface, method, nullptr, nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, kGeoClueCallTimeoutMs, nullptr, &error);
    if (!reply) {
      fail(classifyGeoClueError(error), std::string(method) + ": " + glibErrorText(error));
      g_error_free(error);
      return false;
    }
    g_variant_unref(reply);
    return true;
  }

  bool setClientProperty(const char* property, GVariant* value) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, kGeoClueName, clientPath.c_str(), kPropertiesInterface, "Set",
                                                  g_variant_new("(ssv)", kClientInterface, property, value), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, kGeoClueCallTimeoutMs, nullptr, &error);
    if (!reply) {
      fail(classifyGeoClueError(error), std::string("setting ") + property + ": " + glibErrorText(error));
      g_error_free(error);
      return false;
    }
    g_variant_unref(reply);
    return true;
  }

  void begin(unsigned wantLevel, unsigned wantThreshold) {
    if (!bus) {
      GError* error = nullptr;
      bus = openSystemBus(&error);
      if (!bus) {
        fail(GeoClueFailure::NotInstalled, "no system bus: " + glibErrorText(error));
        g_clear_error(&error);
        return;
      }
    }
    if (!watch) {
      watch = g_bus_watch_name_on_connection(
          bus, kGeoClueName, G_BUS_NAME_WATCHER_FLAGS_NONE,
          [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
            static_cast<Shared*>(data)->ownerSeen = true;
          },
          [](GDBusConnection*, const gchar*, gpointer data) { static_cast<Shared*>(data)->vanished(); }, this, nullptr);
    }
    if (clientPath.empty() && !getClient()) return;
    if (active) {
      if (!callClient("Stop")) return;
      active = false;
    }
    if (!setClientProperty("DesktopId", g_variant_new_string(options.desktopId.c_str())) ||
        !setClientProperty("RequestedAccuracyLevel", g_variant_new_uint32(wantLevel)) ||
        !setClientProperty("DistanceThreshold", g_variant_new_uint32(wantThreshold))) {
      return;
    }
    fixSinceStart = false;
    if (!callClient("Start")) return;
    active = true;
    activeLevel = wantLevel;
    activeThreshold = wantThreshold;
    lastWarning.clear();
    Log::info("GeoClue started (accuracy level " + std::to_string(wantLevel) + ", distance threshold " +
              std::to_string(wantThreshold) + " m), waiting for a position fix");
    std::lock_guard lock(mutex);
    if (wanted && !fixSinceStart) {
      status = LocationServiceStatus::Initializing;
      enabled = true;
      text = "waiting for a GeoClue position fix";
    }
    noteChange();
  }

  bool getClient() {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, kGeoClueName, kManagerPath, kManagerInterface, "GetClient",
                                                  nullptr, G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
                                                  kGeoClueCallTimeoutMs, nullptr, &error);
    if (!reply) {
      fail(classifyGeoClueError(error), "GetClient: " + glibErrorText(error));
      g_error_free(error);
      return false;
    }
    const gchar* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    clientPath = path;
    g_variant_unref(reply);
    locationSignal = g_dbus_connection_signal_subscribe(
        bus, kGeoClueName, kClientInterface, "LocationUpdated", clientPath.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           gpointer data) {
          const gchar* newPath = nullptr;
          if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oo)"))) return;
          g_variant_get(parameters, "(&o&o)", nullptr, &newPath);
          static_cast<Shared*>(data)->locationUpdated(newPath);
        },
        this, nullptr);
    return true;
  }

  void locationUpdated(const char* path) {
    if (!active) return;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, kGeoClueName, path, kPropertiesInterface, "GetAll",
                                                  g_variant_new("(s)", kLocationInterface), G_VARIANT_TYPE("(a{sv})"),
                                                  G_DBUS_CALL_FLAGS_NONE, kGeoClueCallTimeoutMs, nullptr, &error);
    if (!reply) {
      Log::warning("GeoClue's new location could not be read: " + glibErrorText(error));
      g_error_free(error);
      return;
    }
    GVariant* properties = g_variant_get_child_value(reply, 0);
    GVariantDict dict;
    g_variant_dict_init(&dict, properties);
    auto number = [&dict](const char* key, double otherwise) {
      double value = otherwise;
      if (!g_variant_dict_lookup(&dict, key, "d", &value) || !std::isfinite(value)) return otherwise;
      return value;
    };
    double latitude = number("Latitude", NAN);
    double longitude = number("Longitude", NAN);
    // GeoClue marks an unknown altitude with -DBL_MAX, an unknown speed and heading
    // with -1.
    double altitude = number("Altitude", 0.0);
    if (altitude < -1e10) altitude = 0.0;
    double accuracy = number("Accuracy", 1000.0);
    double speedValue = number("Speed", -1.0);
    double headingValue = number("Heading", -1.0);
    guint64 seconds = 0, microseconds = 0;
    g_variant_dict_lookup(&dict, "Timestamp", "(tt)", &seconds, &microseconds);
    g_variant_dict_clear(&dict);
    g_variant_unref(properties);
    g_variant_unref(reply);
    if (!std::isfinite(latitude) || !std::isfinite(longitude)) {
      Log::warning("GeoClue sent a location without latitude and longitude");
      return;
    }
    const bool first = !fixSinceStart;
    fixSinceStart = true;
    if (first) Log::info("GeoClue has a position fix, accurate to " + std::to_string(std::lround(accuracy)) + " m");
    std::lock_guard lock(mutex);
    if (!wanted) return;
    sample.timestamp =
        seconds ? static_cast<double>(seconds) + static_cast<double>(microseconds) * 1e-6 : nowInSeconds();
    sample.latitude = static_cast<float>(latitude);
    sample.longitude = static_cast<float>(longitude);
    sample.altitude = static_cast<float>(altitude);
    sample.horizontalAccuracy = static_cast<float>(accuracy);
    sample.verticalAccuracy = 0.0f;
    course = headingValue >= 0.0 ? std::optional<float>(static_cast<float>(headingValue)) : std::nullopt;
    speed = speedValue >= 0.0 ? std::optional<float>(static_cast<float>(speedValue)) : std::nullopt;
    status = LocationServiceStatus::Running;
    enabled = true;
    text.clear();
    noteChange();
  }

  void vanished() {
    // The watch reports a name that has no owner yet at once: the bus starts GeoClue
    // on the first call.
    if (!ownerSeen) return;
    ownerSeen = false;
    if (!active && clientPath.empty()) return;
    fail(GeoClueFailure::Vanished, "its service has left the system bus");
  }

  void forgetClient() {
    if (locationSignal) g_dbus_connection_signal_unsubscribe(bus, locationSignal);
    locationSignal = 0;
    clientPath.clear();
    active = false;
  }

  void stopClient() {
    if (active) {
      GError* error = nullptr;
      GVariant* reply =
          g_dbus_connection_call_sync(bus, kGeoClueName, clientPath.c_str(), kClientInterface, "Stop", nullptr, nullptr,
                                      G_DBUS_CALL_FLAGS_NONE, kGeoClueCallTimeoutMs, nullptr, &error);
      if (reply) g_variant_unref(reply);
      g_clear_error(&error);
      active = false;
    }
  }

  void fail(GeoClueFailure why, const std::string& detail) {
    forgetClient();
    retryAt = std::chrono::steady_clock::now() + options.retryDelay;
    std::string shown;
    switch (why) {
      case GeoClueFailure::NotInstalled: shown = "GeoClue is not installed"; break;
      case GeoClueFailure::Refused: shown = "location refused by GeoClue's permission settings"; break;
      case GeoClueFailure::Vanished: shown = "GeoClue has stopped"; break;
      case GeoClueFailure::Other: shown = "GeoClue failed"; break;
    }
    if (shown != lastWarning) Log::warning(shown + ": " + detail);
    lastWarning = shown;
    std::lock_guard lock(mutex);
    if (wanted) {
      status = LocationServiceStatus::Failed;
      enabled = why != GeoClueFailure::Refused;
      course.reset();
      speed.reset();
      text = shown;
    }
    noteChange();
  }

  void shutdown() {
    stopClient();
    forgetClient();
    if (retryTimer) {
      g_source_destroy(retryTimer);
      g_source_unref(retryTimer);
    }
    retryTimer = nullptr;
    if (watch) g_bus_unwatch_name(watch);
    watch = 0;
    if (bus) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    bus = nullptr;
  }
};

unsigned GeoClueLocationService::accuracyLevelFor(float desiredAccuracyInMeters) {
  if (desiredAccuracyInMeters <= 100.0f) return kExact;
  if (desiredAccuracyInMeters <= 1000.0f) return kStreet;
  if (desiredAccuracyInMeters <= 5000.0f) return kNeighborhood;
  if (desiredAccuracyInMeters <= 50000.0f) return kCity;
  return kCountry;
}

bool GeoClueLocationService::answers() {
  GError* error = nullptr;
  GDBusConnection* bus = openSystemBus(&error);
  g_clear_error(&error);
  if (!bus) return false;
  auto ask = [bus](const char* method, GVariant* parameters) {
    return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                       method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  };
  bool found = false;
  if (GVariant* owned = ask("NameHasOwner", g_variant_new("(s)", kGeoClueName))) {
    gboolean has = FALSE;
    g_variant_get(owned, "(b)", &has);
    found = has;
    g_variant_unref(owned);
  }
  if (!found) {
    if (GVariant* names = ask("ListActivatableNames", nullptr)) {
      const gchar** list = nullptr;
      g_variant_get(names, "(^a&s)", &list);
      for (const gchar** n = list; n && *n && !found; ++n) found = g_strcmp0(*n, kGeoClueName) == 0;
      g_free(list);
      g_variant_unref(names);
    }
  }
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return found;
}

GeoClueLocationService::GeoClueLocationService(Options options)
    : shared_(std::make_shared<Shared>(std::move(options))), worker_(std::make_unique<GlibWorker>()) {
  worker_->atExit([shared = shared_] { shared->shutdown(); });
}

GeoClueLocationService::~GeoClueLocationService() = default;

void GeoClueLocationService::startService(float desiredAccuracyInMeters, float updateDistanceInMeters) {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->level = accuracyLevelFor(desiredAccuracyInMeters);
    shared_->threshold = static_cast<unsigned>(std::lround(std::max(0.0f, updateDistanceInMeters)));
    if (!shared_->wanted) {
      shared_->wanted = true;
      shared_->status = LocationServiceStatus::Initializing;
    }
  }
  worker_->post([shared = shared_.get()] { shared->reconcile(); });
}

void GeoClueLocationService::stop() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->wanted = false;
    shared_->status = LocationServiceStatus::Stopped;
    shared_->course.reset();
    shared_->speed.reset();
  }
  worker_->post([shared = shared_.get()] { shared->reconcile(); });
}

LocationServiceStatus GeoClueLocationService::status() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->status;
}

bool GeoClueLocationService::isEnabledByUser() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->enabled;
}

LocationSample GeoClueLocationService::lastData() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->sample;
}

std::optional<float> GeoClueLocationService::course() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->course;
}

std::optional<float> GeoClueLocationService::speed() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->speed;
}

std::string GeoClueLocationService::statusText() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->text;
}

std::uint64_t GeoClueLocationService::changes() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->changes;
}

std::uint64_t GeoClueLocationService::waitForChange(std::uint64_t seen, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(shared_->mutex);
  shared_->changed.wait_for(lock, timeout, [&] { return shared_->changes > seen; });
  return shared_->changes;
}

}  // namespace meridian
