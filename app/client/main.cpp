// meridian-client: the game client, in a window or headless, pointed at a game server.

#include <cstdlib>
#include <iostream>

#include "client_options.h"
#include "client_run.h"
#include "common/core_dumps.h"
#include "stop_signal.h"
#include "window/window_view.h"

int main(int argc, char** argv) {
  using namespace meridian::app;
  // Before the password is read.
  const meridian::CoreDumps coreDumps = meridian::CoreDumps::disable();
  ParsedCommandLine parsed = parseClientCommandLine(argc, argv, processEnvironment);
  dropPasswordFromEnvironment();
  if (parsed.options && parsed.options->allowCoreDumps) coreDumps.allow();
  if (!parsed.options) {
    (parsed.exitCode == 0 ? std::cout : std::cerr) << parsed.output;
    return parsed.exitCode;
  }

  if (std::string problem = enterWorkingFolder(*parsed.options); !problem.empty()) {
    std::cerr << "meridian-client: " << problem << "\n";
    return 1;
  }
  const StopSignal stop;
  ClientViewFactory view;
  if (opensWindow(*parsed.options, processEnvironment)) view = makeWindowView;
  return runClient(*parsed.options, stop, std::cout, std::cerr, view);
}
