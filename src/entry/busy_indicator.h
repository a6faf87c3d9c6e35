#pragma once
// The busy indicator shown while a login, account or character request waits for
// the server. Scenes without one (tests, tools) simply show nothing.

#include "screens/loading_circle_controller.h"

namespace meridian::busy {

inline void show() {
  if (LoadingCircleController* indicator = LoadingCircleController::LoadingCircleControllerSingleton) {
    indicator->ShowLoadingCircle();
  }
}

inline void hide() {
  if (LoadingCircleController* indicator = LoadingCircleController::LoadingCircleControllerSingleton) {
    indicator->HideLoadingCircle();
  }
}

}  // namespace meridian::busy
