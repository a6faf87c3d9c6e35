// meridian-client: the game client, in a window or headless, pointed at a game server.

#include <cstdlib>
#include <iostream>

#include "client_options.h"
#include "client_run.h"
#include "stop_signal.h"
#include "window/window_view.h"

int main(int argc, char** argv) {
  using namespace meridian::app;
  ParsedCommandLine parsed = parseClientCommandLine(argc, argv, processEnvironment);
  // The password stays out of the environment of anything started later.
  unsetenv("MERIDIAN_PASSWORD");
  if (!parsed.options) {
    (parsed.exitCode == 0 ? std::cout : std::cerr) << parsed.output;
    return parsed.exitCode;
  }

  const StopSignal stop;
  ClientViewFactory view;
  if (opensWindow(*parsed.options, processEnvironment)) view = makeWindowView;
  return runClient(*parsed.options, stop, std::cout, std::cerr, view);
}
