#pragma once
// The client's own scenes on a fresh engine, with the documents folder in a
// temporary folder and an in-memory credential store.

#include <string>
#include <vector>

#include "assets/client_assets.h"
#include "core/settings.h"
#include "net/client_socket_thread.h"
#include "platform/game_object.h"
#include "platform/scene_manager.h"
#include "platform/ui.h"
#include "support/engine_test.h"
#include "support/temp_dir.h"

namespace meridian::testing {

class SceneTest : public EngineTest {
 protected:
  using Worker = NetworkInterface::ClientSocketThread;

  void SetUp() override {
    EngineTest::SetUp();
    Settings::current().dataFolder = (home / "Data").string();
    assets::registerClientAssets();
  }

  // Loads the scene and runs one frame, so that its components have started.
  void enter(const char* scene) {
    SceneManager::loadScene(scene);
    step();
  }

  template <class T = InputField>
  static T& widget(const char* name) {
    ObjectRef object = GameObject::find(name);
    if (!object) throw std::runtime_error(std::string("no object ") + name);
    return *object->getComponent<T>();
  }

  static void receive(const std::string& text) { Worker::RecieveQueue.Enqueue(text); }
  static std::vector<std::string> sent() { return Worker::SendQueue.CopyToArray(); }

  TempDir home;
};

}  // namespace meridian::testing
