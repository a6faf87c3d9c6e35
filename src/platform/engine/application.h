#pragma once
// What the game asks of the application around it: quitting, the frame rate,
// running in the background, the activity indicator and where its data lives.

#include <string>

namespace meridian {

enum class PlatformKind { IPhonePlayer, Android, Other };

class Application {
 public:
  // Asks the application to end after the current frame.
  static void quit();
  static bool isQuitRequested();

  // Frames per second the application loop aims at; -1 means as fast as it can.
  static int targetFrameRate();
  static void setTargetFrameRate(int fps);
  static bool runInBackground();
  static void setRunInBackground(bool run);

  // The platform's busy spinner, shown outside the game's own widgets.
  static void startActivityIndicator();
  static void stopActivityIndicator();
  static bool isActivityIndicatorActive();

  static PlatformKind platform();
  static void setPlatform(PlatformKind kind);
  // The application's data folder and persistent data folder.
  static std::string dataPath();
  static void setDataPath(std::string path);
  static std::string persistentDataPath();
  static void setPersistentDataPath(std::string path);

 private:
  friend class Engine;
  static void reset();
};

}  // namespace meridian
