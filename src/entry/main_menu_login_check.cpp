// The main menu's per-frame check of the remembered login.

#include "core/client_logic.h"

namespace meridian {

// Filled with the login work; until then the main menu has no login form.
void ClientLogic::mainMenuLoginCheck() {}

}  // namespace meridian
