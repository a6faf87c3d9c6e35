// The main menu's per-frame check of the remembered login.

#include "core/client_logic.h"
#include "location/location_tracking.h"
#include "net/network_interface.h"

namespace meridian {

// A remembered login only fills the form: the check notes once that it could be
// used, and the user logs in with the button.
void ClientLogic::mainMenuLoginCheck() {
  if (!NetworkInterface::autoLoginAttempted && NetworkInterface::hasPreviousLoginData &&
      LocationTracking::locationEnabled && NetworkInterface::connectedServer && NetworkInterface::connected &&
      !NetworkInterface::connecting) {
    NetworkInterface::autoLoginAttempted = true;
  } else if (!LocationTracking::locationEnabled && NetworkInterface::connectedServer) {
    NetworkInterface* network = NetworkInterface::getSingleton();
    if (network && network->outputConnectionText) network->outputConnectionText->text = "Location? Derp.";
  }
}

}  // namespace meridian
