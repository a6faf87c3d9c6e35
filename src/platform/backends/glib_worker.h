#pragma once
// A thread that runs a GLib main context of its own, for the backends that speak
// D-Bus through GDBus: their calls, replies and signals all run there, so the main
// thread only reads the state they leave and never waits for a service.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GDBusConnection GDBusConnection;
typedef struct _GError GError;

namespace meridian {

class GlibWorker {
 public:
  GlibWorker();
  // Runs `last` (when given) on the thread, then ends it.
  ~GlibWorker();
  GlibWorker(const GlibWorker&) = delete;
  GlibWorker& operator=(const GlibWorker&) = delete;

  // Runs `task` on the thread, in the order posted.
  void post(std::function<void()> task);
  // Runs `task` on the thread and waits for it.
  void call(const std::function<void()>& task);
  // What runs last on the thread, before it ends (releases what the tasks hold).
  void atExit(std::function<void()> last) { last_ = std::move(last); }

 private:
  // Runs the oldest posted task; each posted task has a source of its own that calls
  // this. The tasks pass through a queue under a lock of ours rather than as GLib's
  // data, so that a thread checker sees the hand-over.
  static int runOne(void* worker);

  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::function<void()> last_;
  std::thread thread_;
};

// A private connection to the system bus (DBUS_SYSTEM_BUS_ADDRESS, else the standard
// socket), made on the calling thread, which must be a GlibWorker's so that the
// connection's signals come to its context. None, with the reason in `error`, when
// there is no bus. The process does not end when the bus goes away.
GDBusConnection* openSystemBus(GError** error);

// The error's text, or `fallback` when there is none.
std::string glibErrorText(const GError* error, const char* fallback = "unknown error");
// The D-Bus error name of a remote error ("org.freedesktop.DBus.Error.AccessDenied"),
// empty for a local one.
std::string dbusErrorName(const GError* error);

}  // namespace meridian
