#pragma once
// The busy indicator, shown while the client waits for the server's answer to a
// login, account or character request. It survives scene changes.

#include "platform/component.h"

namespace meridian {

class LoadingCircleController : public Component {
 public:
  static LoadingCircleController* LoadingCircleControllerSingleton;

  ~LoadingCircleController() override;

  void ShowLoadingCircle();
  void HideLoadingCircle();
  bool IsLoadingCircleActive() const;

  static void resetClassState();

 protected:
  void start() override;
};

}  // namespace meridian
