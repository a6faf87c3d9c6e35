#pragma once
// One run of the client: the engine in real time from the main menu, driven by a
// ClientDriver and watched by a ClientConsole, until the frames or the time are used
// up, the server logs out, the network shuts down, or a signal asks it to stop. With
// --reconnect a lost connection starts a fresh session instead (reconnector.h).

#include <ostream>

#include "client_options.h"
#include "client_view.h"
#include "stop_signal.h"

namespace meridian::app {

// Returns the exit status. The summary of a run goes to `output`; a failure's
// one-line reason to `errors`, last. With `makeView` the run shows itself in the view
// it makes (and ends with status 2 when it cannot); closing the view ends the run like
// a signal, with status 0, and never reconnects. A run with a reason to end on keeps the
// view open, the reason and what to do shown, until it is closed.
int runClient(const ClientOptions& options, const StopSignal& stop, std::ostream& output, std::ostream& errors,
              const ClientViewFactory& makeView = {});

}  // namespace meridian::app
