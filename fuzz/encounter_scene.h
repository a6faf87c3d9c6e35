#pragma once
// The client as the game scene has it, for the targets that feed it messages: a clean
// engine with "encounter" loaded and started, the components the main menu leaves
// behind (location tracking, ClientLogic), and a private working folder for the files
// the handlers write. Every run starts it all afresh and empties the engine at its
// end, so one run leaves nothing to the next, a crash replays from its input alone,
// and nothing of the game is left for the process's exit to destroy.

#include "assets/client_assets.h"
#include "core/client_logic.h"
#include "location/location_tracking.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "settings/settings.h"
#include "support/temp_dir.h"
#include "support/working_directory.h"

namespace meridian::fuzz {

class EncounterScene {
 public:
  static constexpr double kFrame = 1.0 / 15.0;

  EncounterScene() { Log::setConsoleEnabled(false); }

  // One run: the scene built and started, body(logic), the engine emptied.
  template <class Body>
  void run(Body&& body) {
    // "LastTerrain.dat" is written by bare name; the fuzzer's own paths stay relative
    // to where it was started, so the folder is only entered for the run.
    const testing::WorkingDirectory inFolder(folder_.path());
    Engine::reset();
    Settings::current().dataFolder = (folder_ / "Data").string();
    assets::registerClientAssets();
    SceneManager::loadScene(assets::kEncounter);
    GameObject::create("LocationTracking")->addComponent<LocationTracking>();
    ClientLogic& logic = GameObject::create("ClientLogic")->addComponent<ClientLogic>();
    Engine::step(kFrame);
    body(logic);
    Engine::reset();
  }

 private:
  testing::TempDir folder_;
};

}  // namespace meridian::fuzz
