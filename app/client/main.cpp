// meridian-client: the game client, in a window or headless, pointed at a game server.

#include <signal.h>

#include <csignal>
#include <cstdlib>
#include <iostream>

#include "client_options.h"
#include "client_run.h"
#include "window/window_view.h"

namespace {

volatile std::sig_atomic_t stopSignal = 0;

extern "C" void onStopSignal(int signal) { stopSignal = signal; }

}  // namespace

int main(int argc, char** argv) {
  using namespace meridian::app;
  ParsedCommandLine parsed = parseClientCommandLine(argc, argv, processEnvironment);
  // The password stays out of the environment of anything started later.
  unsetenv("MERIDIAN_PASSWORD");
  if (!parsed.options) {
    (parsed.exitCode == 0 ? std::cout : std::cerr) << parsed.output;
    return parsed.exitCode;
  }

  struct sigaction action{};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  ClientViewFactory view;
  if (opensWindow(*parsed.options, processEnvironment)) view = makeWindowView;
  return runClient(*parsed.options, stopSignal, std::cout, std::cerr, view);
}
