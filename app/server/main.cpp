// meridian-server: serves the game until SIGINT or SIGTERM, then says LOGOUT to every
// client, saves and closes the database.

#include <pthread.h>
#include <signal.h>

#include <iostream>

#include "common/core_dumps.h"
#include "server/log.h"
#include "server/net/game_server.h"
#include "server/net/tls_material.h"
#include "server/server_options.h"

int main(int argc, char** argv) {
  using namespace meridian::server;
  const meridian::CoreDumps coreDumps = meridian::CoreDumps::disable();
  CommandLine command = parseCommandLine(argc, argv);
  if (command.settings.allowCoreDumps) coreDumps.allow();
  if (command.exitCode) {
    (*command.exitCode == 0 ? std::cout : std::cerr) << command.output;
    return *command.exitCode;
  }
  const ServerSettings& settings = command.settings;
  if (command.clientConfig) {
    try {
      std::cout << clientConfigText(settings, prepareTlsMaterial(settings).caFile);
    } catch (const std::exception& e) {
      std::cerr << "meridian-server: " << e.what() << std::endl;
      return 1;
    }
    return 0;
  }

  // The signals are taken by sigwait below; every thread started from here inherits the mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  try {
    raiseOpenFileLimit();
    log::setLevel(log::parseLevel(settings.logLevel));
    if (!settings.logFile.empty()) log::addFile(settings.logFile.string());
    GameServer server(settings);
    server.start();
    std::cout << server.readyLine() << std::endl;
    int signal = 0;
    sigwait(&signals, &signal);
    log::info("signal_received", {{"signal", signal == SIGINT ? "SIGINT" : "SIGTERM"}});
    server.stop();
  } catch (const std::exception& e) {
    std::cerr << "meridian-server: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
