#pragma once
// The menu screens' close action: the back key leaves the application, and a close
// control quits it.

#include "platform/engine/component.h"

namespace meridian {

class AppCloseHandler : public Component {
 public:
  // Bound to the close control of a menu screen.
  void CloseApp();

 protected:
  void start() override;
};

}  // namespace meridian
