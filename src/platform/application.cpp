#include "platform/application.h"

#include <atomic>
#include <mutex>

namespace meridian {
namespace {

struct AppState {
  std::atomic<bool> quit{false};
  int targetFrameRate = -1;
  bool runInBackground = true;
  bool activityIndicator = false;
  PlatformKind platform = PlatformKind::Other;
  std::string dataPath;
  std::string persistentDataPath;
};

AppState& state() {
  static AppState s;
  return s;
}

}  // namespace

// quit() may be called from any thread (a signal handler's helper thread, say).
void Application::quit() { state().quit = true; }
bool Application::isQuitRequested() { return state().quit.load(); }
int Application::targetFrameRate() { return state().targetFrameRate; }
void Application::setTargetFrameRate(int fps) { state().targetFrameRate = fps; }
bool Application::runInBackground() { return state().runInBackground; }
void Application::setRunInBackground(bool run) { state().runInBackground = run; }
void Application::startActivityIndicator() { state().activityIndicator = true; }
void Application::stopActivityIndicator() { state().activityIndicator = false; }
bool Application::isActivityIndicatorActive() { return state().activityIndicator; }
PlatformKind Application::platform() { return state().platform; }
void Application::setPlatform(PlatformKind kind) { state().platform = kind; }
std::string Application::dataPath() { return state().dataPath; }
void Application::setDataPath(std::string path) { state().dataPath = std::move(path); }
std::string Application::persistentDataPath() { return state().persistentDataPath; }
void Application::setPersistentDataPath(std::string path) { state().persistentDataPath = std::move(path); }

void Application::reset() {
  AppState& s = state();
  s.quit = false;
  s.targetFrameRate = -1;
  s.runInBackground = true;
  s.activityIndicator = false;
  s.platform = PlatformKind::Other;
  s.dataPath.clear();
  s.persistentDataPath.clear();
}

}  // namespace meridian
