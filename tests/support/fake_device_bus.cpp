#include "support/fake_device_bus.h"

#include <gio/gio.h>
#include <stdlib.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>

#include "platform/backends/glib_worker.h"

namespace meridian::testing {
namespace {

GDBusConnection* connectTo(const std::string& address) {
  GError* error = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!bus) {
    std::string why = glibErrorText(error);
    g_clear_error(&error);
    throw std::runtime_error("the private bus: " + why);
  }
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  return bus;
}

void ownName(GDBusConnection* bus, const char* name) {
  GError* error = nullptr;
  // 4: DBUS_NAME_FLAG_DO_NOT_QUEUE.
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", name, 4u),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (!reply) {
    std::string why = glibErrorText(error);
    g_clear_error(&error);
    throw std::runtime_error(std::string("owning ") + name + ": " + why);
  }
  g_variant_unref(reply);
}

GDBusInterfaceInfo* interfaceFrom(GDBusNodeInfo* node, const char* name) {
  return g_dbus_node_info_lookup_interface(node, name);
}

void closeBus(GDBusConnection*& bus) {
  if (!bus) return;
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  bus = nullptr;
}

constexpr const char* kGeoClueXml = R"xml(<node>
  <interface name="org.freedesktop.GeoClue2.Manager">
    <method name="GetClient"><arg name="client" type="o" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.GeoClue2.Client">
    <property name="Location" type="o" access="read"/>
    <property name="DistanceThreshold" type="u" access="readwrite"/>
    <property name="DesktopId" type="s" access="readwrite"/>
    <property name="RequestedAccuracyLevel" type="u" access="readwrite"/>
    <property name="Active" type="b" access="read"/>
    <method name="Start"/>
    <method name="Stop"/>
    <signal name="LocationUpdated"><arg name="old" type="o"/><arg name="new" type="o"/></signal>
  </interface>
  <interface name="org.freedesktop.GeoClue2.Location">
    <property name="Latitude" type="d" access="read"/>
    <property name="Longitude" type="d" access="read"/>
    <property name="Accuracy" type="d" access="read"/>
    <property name="Altitude" type="d" access="read"/>
    <property name="Speed" type="d" access="read"/>
    <property name="Heading" type="d" access="read"/>
    <property name="Description" type="s" access="read"/>
    <property name="Timestamp" type="(tt)" access="read"/>
  </interface>
</node>)xml";

constexpr const char* kClientPath = "/org/freedesktop/GeoClue2/Client/1";

constexpr const char* kSensorXml = R"xml(<node>
  <interface name="net.hadess.SensorProxy.Compass">
    <property name="HasCompass" type="b" access="read"/>
    <property name="CompassHeading" type="d" access="read"/>
    <method name="ClaimCompass"/>
    <method name="ReleaseCompass"/>
  </interface>
</node>)xml";

// Runs a stand-in's opening on its worker, and throws here what it threw there.
void openOn(GlibWorker& worker, const std::function<void()>& open) {
  std::string failure;
  worker.call([&] {
    try {
      open();
    } catch (const std::exception& e) {
      failure = e.what();
    }
  });
  if (!failure.empty()) throw std::runtime_error(failure);
}

}  // namespace

PrivateSystemBus::PrivateSystemBus() {
  if (access("/usr/bin/dbus-daemon", X_OK) != 0) {
    why_ = "dbus-daemon is not installed";
    return;
  }
  const std::string socket = (dir_.path() / "system_bus_socket").string();
  const auto config =
      dir_.write("system.conf", R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=)" + socket + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_type="method_return"/>
    <allow send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="signal"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
  </policy>
</busconfig>
)");
  daemon_ = std::make_unique<ChildProcess>(
      "/usr/bin/dbus-daemon",
      std::vector<std::string>{"--config-file=" + config.string(), "--nofork", "--print-address"}, std::nullopt);
  if (!daemon_->readUntil("unix:")) {
    why_ = "dbus-daemon did not start: " + daemon_->output();
    daemon_.reset();
    return;
  }
  // What it prints is the address with a guid; a line of its own.
  if (!daemon_->readUntil("\n")) {
    why_ = "dbus-daemon printed no address";
    daemon_.reset();
    return;
  }
  std::string out = daemon_->output();
  address_ = out.substr(out.find("unix:"));
  address_ = address_.substr(0, address_.find('\n'));
  setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
}

PrivateSystemBus::~PrivateSystemBus() {
  if (daemon_) unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

struct FakeGeoClue::Impl {
  std::string address;
  bool refuse = false;
  GDBusConnection* bus = nullptr;
  GDBusNodeInfo* node = nullptr;
  std::map<std::string, Fix> locations;
  std::string current = "/";
  int nextLocation = 1;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  Asked asked;

  static void methodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                         GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const std::string name = method;
    if (name == "GetClient") {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kClientPath));
      return;
    }
    if (name == "Start" && self->refuse) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied",
                                                 "'meridian-client' disallowed, no agent for UID 1000");
      return;
    }
    {
      std::lock_guard lock(self->mutex);
      if (name == "Start") ++self->asked.starts;
      if (name == "Stop") ++self->asked.stops;
      self->changed.notify_all();
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* getProperty(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* property,
                               GError**, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const std::string name = property;
    if (std::string(path) == kClientPath) {
      std::lock_guard lock(self->mutex);
      if (name == "Location") return g_variant_new_object_path(self->current.c_str());
      if (name == "DistanceThreshold") return g_variant_new_uint32(self->asked.distanceThreshold);
      if (name == "DesktopId") return g_variant_new_string(self->asked.desktopId.c_str());
      if (name == "RequestedAccuracyLevel") return g_variant_new_uint32(self->asked.accuracyLevel);
      return g_variant_new_boolean(self->asked.starts > self->asked.stops);
    }
    const Fix& fix = self->locations.at(path);
    if (name == "Latitude") return g_variant_new_double(fix.latitude);
    if (name == "Longitude") return g_variant_new_double(fix.longitude);
    if (name == "Accuracy") return g_variant_new_double(fix.accuracy);
    if (name == "Altitude") return g_variant_new_double(fix.altitude);
    if (name == "Speed") return g_variant_new_double(fix.speed);
    if (name == "Heading") return g_variant_new_double(fix.heading);
    if (name == "Description") return g_variant_new_string("");
    return g_variant_new("(tt)", static_cast<guint64>(fix.seconds), static_cast<guint64>(0));
  }

  static gboolean setProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                              GVariant* value, GError**, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const std::string name = property;
    std::lock_guard lock(self->mutex);
    if (name == "DesktopId") self->asked.desktopId = g_variant_get_string(value, nullptr);
    if (name == "RequestedAccuracyLevel") self->asked.accuracyLevel = g_variant_get_uint32(value);
    if (name == "DistanceThreshold") self->asked.distanceThreshold = g_variant_get_uint32(value);
    self->changed.notify_all();
    return TRUE;
  }

  void registerObject(const char* path, const char* interface) {
    static const GDBusInterfaceVTable vtable{methodCall, getProperty, setProperty, {}};
    GError* error = nullptr;
    if (!g_dbus_connection_register_object(bus, path, interfaceFrom(node, interface), &vtable, this, nullptr, &error)) {
      std::string why = glibErrorText(error);
      g_clear_error(&error);
      throw std::runtime_error(std::string("registering ") + path + ": " + why);
    }
  }

  void open() {
    bus = connectTo(address);
    node = g_dbus_node_info_new_for_xml(kGeoClueXml, nullptr);
    registerObject("/org/freedesktop/GeoClue2/Manager", "org.freedesktop.GeoClue2.Manager");
    registerObject(kClientPath, "org.freedesktop.GeoClue2.Client");
    ownName(bus, "org.freedesktop.GeoClue2");
  }

  void send(const Fix& fix) {
    const std::string path = std::string(kClientPath) + "/Location/" + std::to_string(nextLocation++);
    locations[path] = fix;
    registerObject(path.c_str(), "org.freedesktop.GeoClue2.Location");
    const std::string old = current;
    {
      std::lock_guard lock(mutex);
      current = path;
    }
    g_dbus_connection_emit_signal(bus, nullptr, kClientPath, "org.freedesktop.GeoClue2.Client", "LocationUpdated",
                                  g_variant_new("(oo)", old.c_str(), path.c_str()), nullptr);
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  }

  void close() {
    closeBus(bus);
    if (node) g_dbus_node_info_unref(node);
    node = nullptr;
  }
};

FakeGeoClue::FakeGeoClue(const std::string& address, bool refuse)
    : impl_(std::make_shared<Impl>()), worker_(std::make_unique<GlibWorker>()) {
  impl_->address = address;
  impl_->refuse = refuse;
  worker_->atExit([impl = impl_] { impl->close(); });
  openOn(*worker_, [this] { impl_->open(); });
}

FakeGeoClue::~FakeGeoClue() = default;

FakeGeoClue::Asked FakeGeoClue::asked() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->asked;
}

bool FakeGeoClue::waitForStarts(int count, std::chrono::seconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, timeout, [&] { return impl_->asked.starts >= count; });
}

void FakeGeoClue::send(const Fix& fix) {
  worker_->call([&] { impl_->send(fix); });
}

void FakeGeoClue::vanish() {
  worker_->call([&] { impl_->close(); });
}

struct FakeSensorProxy::Impl {
  std::string address;
  bool hasCompass = false;
  GDBusConnection* bus = nullptr;
  GDBusNodeInfo* node = nullptr;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  double heading = -1;
  int claims = 0;
  int releases = 0;

  static void methodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                         GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    {
      std::lock_guard lock(self->mutex);
      if (std::string(method) == "ClaimCompass") ++self->claims;
      if (std::string(method) == "ReleaseCompass") ++self->releases;
      self->changed.notify_all();
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* getProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                               GError**, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    std::lock_guard lock(self->mutex);
    if (std::string(property) == "HasCompass") return g_variant_new_boolean(self->hasCompass);
    return g_variant_new_double(self->heading);
  }

  void open() {
    bus = connectTo(address);
    node = g_dbus_node_info_new_for_xml(kSensorXml, nullptr);
    static const GDBusInterfaceVTable vtable{methodCall, getProperty, nullptr, {}};
    GError* error = nullptr;
    if (!g_dbus_connection_register_object(bus, "/net/hadess/SensorProxy/Compass",
                                           interfaceFrom(node, "net.hadess.SensorProxy.Compass"), &vtable, this,
                                           nullptr, &error)) {
      std::string why = glibErrorText(error);
      g_clear_error(&error);
      throw std::runtime_error("registering the compass: " + why);
    }
    ownName(bus, "net.hadess.SensorProxy");
  }

  void setHeading(double degrees) {
    {
      std::lock_guard lock(mutex);
      heading = degrees;
    }
    GVariantBuilder changedProperties;
    g_variant_builder_init(&changedProperties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&changedProperties, "{sv}", "CompassHeading", g_variant_new_double(degrees));
    g_dbus_connection_emit_signal(
        bus, nullptr, "/net/hadess/SensorProxy/Compass", "org.freedesktop.DBus.Properties", "PropertiesChanged",
        g_variant_new("(sa{sv}as)", "net.hadess.SensorProxy.Compass", &changedProperties, nullptr), nullptr);
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  }

  void close() {
    closeBus(bus);
    if (node) g_dbus_node_info_unref(node);
    node = nullptr;
  }
};

FakeSensorProxy::FakeSensorProxy(const std::string& address, bool hasCompass, double heading)
    : impl_(std::make_shared<Impl>()), worker_(std::make_unique<GlibWorker>()) {
  impl_->address = address;
  impl_->hasCompass = hasCompass;
  impl_->heading = heading;
  worker_->atExit([impl = impl_] { impl->close(); });
  openOn(*worker_, [this] { impl_->open(); });
}

FakeSensorProxy::~FakeSensorProxy() = default;

int FakeSensorProxy::claims() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->claims;
}

int FakeSensorProxy::releases() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->releases;
}

bool FakeSensorProxy::waitForClaims(int count, std::chrono::seconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, timeout, [&] { return impl_->claims >= count; });
}

bool FakeSensorProxy::waitForReleases(int count, std::chrono::seconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, timeout, [&] { return impl_->releases >= count; });
}

void FakeSensorProxy::setHeading(double degrees) {
  worker_->call([&] { impl_->setHeading(degrees); });
}

}  // namespace meridian::testing
