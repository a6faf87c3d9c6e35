#include "screens/loading_circle_controller.h"

#include "platform/engine.h"
#include "platform/game_object.h"

namespace meridian {

LoadingCircleController* LoadingCircleController::LoadingCircleControllerSingleton = nullptr;

namespace {
[[maybe_unused]] const bool registered = Engine::addResetHook([] { LoadingCircleController::resetClassState(); });
}

LoadingCircleController::~LoadingCircleController() {
  if (LoadingCircleControllerSingleton == this) LoadingCircleControllerSingleton = nullptr;
}

void LoadingCircleController::resetClassState() { LoadingCircleControllerSingleton = nullptr; }

void LoadingCircleController::start() {
  LoadingCircleControllerSingleton = this;
  gameObject().markSurvivesSceneChange();
  HideLoadingCircle();
}

// Showing and hiding switch the indicator's object on and off; there is no count
// of requests.
void LoadingCircleController::ShowLoadingCircle() { gameObject().setActive(true); }
void LoadingCircleController::HideLoadingCircle() { gameObject().setActive(false); }
bool LoadingCircleController::IsLoadingCircleActive() const { return gameObject().activeSelf(); }

}  // namespace meridian
