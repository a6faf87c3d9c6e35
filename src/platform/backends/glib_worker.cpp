#include "platform/backends/glib_worker.h"

#include <gio/gio.h>

#include <condition_variable>

namespace meridian {
GlibWorker::GlibWorker() : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
  thread_ = std::thread([this] {
    g_main_context_push_thread_default(context_);
    g_main_loop_run(loop_);
    if (last_) last_();
    // What the last task released may still have sources of its own to finish.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
  });
}

GlibWorker::~GlibWorker() {
  post([this] { g_main_loop_quit(loop_); });
  thread_.join();
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

int GlibWorker::runOne(void* worker) {
  auto* self = static_cast<GlibWorker*>(worker);
  std::function<void()> task;
  {
    std::lock_guard lock(self->mutex_);
    if (self->tasks_.empty()) return G_SOURCE_REMOVE;
    task = std::move(self->tasks_.front());
    self->tasks_.pop_front();
  }
  task();
  return G_SOURCE_REMOVE;
}

void GlibWorker::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, runOne, this, nullptr);
  g_source_attach(source, context_);
  g_source_unref(source);
}

void GlibWorker::call(const std::function<void()>& task) {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  post([&] {
    task();
    std::lock_guard lock(mutex);
    finished = true;
    done.notify_all();
  });
  std::unique_lock lock(mutex);
  done.wait(lock, [&] { return finished; });
}

GDBusConnection* openSystemBus(GError** error) {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, error);
  if (!address) return nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, error);
  g_free(address);
  if (bus) g_dbus_connection_set_exit_on_close(bus, FALSE);
  return bus;
}

std::string glibErrorText(const GError* error, const char* fallback) {
  if (!error || !error->message) return fallback;
  if (!g_dbus_error_is_remote_error(error)) return error->message;
  // A remote error's message carries its D-Bus name in front ("GDBus.Error:NAME: text").
  GError* stripped = g_error_copy(error);
  g_dbus_error_strip_remote_error(stripped);
  std::string text = stripped->message;
  g_error_free(stripped);
  return text;
}

std::string dbusErrorName(const GError* error) {
  if (!error || !g_dbus_error_is_remote_error(error)) return "";
  gchar* name = g_dbus_error_get_remote_error(error);
  std::string text = name ? name : "";
  g_free(name);
  return text;
}

}  // namespace meridian
