#pragma once
// The busy indicator, shown while the client waits for the server's answer to a
// login, account or character request. It survives scene changes and, while shown,
// floats 5 units in front of the main camera, facing it.

#include "platform/engine/component.h"

namespace meridian {

class LoadingCircleController : public Component {
 public:
  static LoadingCircleController* LoadingCircleControllerSingleton;

  static constexpr float kDistanceFromCamera = 5.0f;

  ~LoadingCircleController() override;

  void ShowLoadingCircle();
  void HideLoadingCircle();
  bool IsLoadingCircleActive() const;

  static void resetClassState();

 protected:
  void start() override;
  void update() override;
};

}  // namespace meridian
