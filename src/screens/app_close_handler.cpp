#include "screens/app_close_handler.h"

#include "platform/engine/application.h"
#include "platform/engine/input.h"

namespace meridian {

// The game scene switches this off again: there the back key closes panels.
void AppCloseHandler::start() { Input::setBackButtonLeavesApp(true); }

void AppCloseHandler::CloseApp() { Application::quit(); }

}  // namespace meridian
