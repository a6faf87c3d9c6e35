#include "screens/panel_off.h"

#include "platform/engine/game_object.h"

namespace meridian {

void panelOff::start() {
  if (NewUserPanel) NewUserPanel->setActive(false);
}

}  // namespace meridian
