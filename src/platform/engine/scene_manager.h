#pragma once
// Scenes by name. A scene is a function that builds its objects. Loading replaces the
// current scene except the objects marked to survive scene changes.

#include <functional>
#include <string>

namespace meridian {

class SceneManager {
 public:
  using Builder = std::function<void()>;

  static void registerScene(std::string name, Builder builder);
  static bool hasScene(const std::string& name);

  // Foreground load: outside a frame it happens at once; during a frame it happens
  // when the frame ends.
  static void loadScene(const std::string& name);
  // Background load: completes when the frame after the current one ends.
  static void loadSceneInBackground(const std::string& name);
  // Name of the active scene; "" before the first load.
  static const std::string& activeSceneName();
  static bool isLoading();
};

}  // namespace meridian
