#include "platform/engine/application.h"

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

AppState& appState() {
  static AppState s;
  return s;
}

}  // namespace

// quit() may be called from any thread (a signal handler's helper thread, say).
void Application::quit() { appState().quit = true; }
bool Application::isQuitRequested() { return appState().quit.load(); }
int Application::targetFrameRate() { return appState().targetFrameRate; }
void Application::setTargetFrameRate(int fps) { appState().targetFrameRate = fps; }
bool Application::runInBackground() { return appState().runInBackground; }
void Application::setRunInBackground(bool run) { appState().runInBackground = run; }
void Application::startActivityIndicator() { appState().activityIndicator = true; }
void Application::stopActivityIndicator() { appState().activityIndicator = false; }
bool Application::isActivityIndicatorActive() { return appState().activityIndicator; }
PlatformKind Application::platform() { return appState().platform; }
void Application::setPlatform(PlatformKind kind) { appState().platform = kind; }
std::string Application::dataPath() { return appState().dataPath; }
void Application::setDataPath(std::string path) { appState().dataPath = std::move(path); }
std::string Application::persistentDataPath() { return appState().persistentDataPath; }
void Application::setPersistentDataPath(std::string path) { appState().persistentDataPath = std::move(path); }

void Application::reset() {
  AppState& s = appState();
  s.quit = false;
  s.targetFrameRate = -1;
  s.runInBackground = true;
  s.activityIndicator = false;
  s.platform = PlatformKind::Other;
  s.dataPath.clear();
  s.persistentDataPath.clear();
}

}  // namespace meridian
