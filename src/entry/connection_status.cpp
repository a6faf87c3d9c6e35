// The network facade's per-frame step in the main menu: its status line tells how the
// connection goes, then the server's name, or that location is off.

#include "location/location_tracking.h"
#include "net/client_socket_thread.h"
#include "net/network_interface.h"

namespace meridian {

void NetworkInterface::update() {
  if (!connected) {
    // Until the handshake the status line tells how the connection is going; a
    // text another step set stays until the worker's state changes.
    std::string workerStatus = ClientSocketThread::statusText();
    if (workerStatus != shownWorkerStatus) {
      shownWorkerStatus = workerStatus;
      setStatusLine(workerStatus);
    }
    return;
  }
  singleton = this;
  setStatusLine(connectedServer.value_or(""));
  if (!LocationTracking::locationEnabled && connectedServer) setStatusLine("Location service not enabled!");
}

}  // namespace meridian
