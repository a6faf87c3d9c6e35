#include "screens/app_close_handler.h"

#include "platform/application.h"
#include "platform/input.h"

namespace meridian {

// The game scene switches this off again: there the back key closes panels.
void AppCloseHandler::start() { Input::setBackButtonLeavesApp(true); }

void AppCloseHandler::CloseApp() { Application::quit(); }

}  // namespace meridian
