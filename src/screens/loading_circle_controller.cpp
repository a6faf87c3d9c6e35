#include "screens/loading_circle_controller.h"

#include "platform/drawing/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"

namespace meridian {

LoadingCircleController* LoadingCircleController::LoadingCircleControllerSingleton = nullptr;

namespace {
[[maybe_unused]] const bool loadingCircleControllerResetRegistered =
    Engine::addResetHook([] { LoadingCircleController::resetClassState(); });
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

// Runs only while shown: hiding switches the object, and with it this step, off.
void LoadingCircleController::update() {
  Camera* camera = Camera::main();
  if (!camera) return;
  Transform& eye = camera->transform();
  transform().setPosition(eye.position() + kDistanceFromCamera * eye.forward());
  transform().lookAt(eye.position());
}

// Showing and hiding switch the indicator's object on and off; there is no count
// of requests.
void LoadingCircleController::ShowLoadingCircle() { gameObject().setActive(true); }
void LoadingCircleController::HideLoadingCircle() { gameObject().setActive(false); }
bool LoadingCircleController::IsLoadingCircleActive() const { return gameObject().activeSelf(); }

}  // namespace meridian
