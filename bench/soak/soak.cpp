// The soak: the client playing by itself (--autoplay) against the development server
// with a crowd of monsters around it, for a settable time, watched from outside. It
// reports the client's resident memory (peak, once the world is populated, and at the
// end), the frames' work time from the client's own summary, and the warnings and
// errors it logged; it fails when the memory grew after the world was populated.
//
//   meridian-soak [--seconds N] [--monsters N] [--settle N]
//
// Defaults: 600 s, 300 monsters, memory taken as settled after 60 s.

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "app/client_process.h"
#include "app/server_process.h"
#include "support/temp_dir.h"
#include "wire/text.h"

namespace {

using namespace meridian;
using namespace meridian::testing;
using Clock = std::chrono::steady_clock;

// VmRSS of a process in KiB, or -1 once it has gone.
long residentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// The rest of the line after `label` in the client's output, or "(missing)".
std::string summaryLine(const std::string& output, const std::string& label) {
  const std::size_t at = output.rfind("\n" + label);
  if (at == std::string::npos) return "(missing)";
  const std::size_t start = at + 1 + label.size();
  return output.substr(start, output.find('\n', start) - start);
}

std::string mib(long kib) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f MiB", static_cast<double>(kib) / 1024.0);
  return buffer;
}

struct Flags {
  int seconds = 600;
  int monsters = 300;
  int settle = 60;
};

Flags readFlags(int argc, char** argv) {
  Flags flags;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (i + 1 >= argc) throw std::invalid_argument(name + " needs a value");
    const int value = text::parseInt32(argv[++i]);
    if (value <= 0) throw std::invalid_argument(name + " must be positive");
    if (name == "--seconds") {
      flags.seconds = value;
    } else if (name == "--monsters") {
      flags.monsters = value;
    } else if (name == "--settle") {
      flags.settle = value;
    } else {
      throw std::invalid_argument("unknown flag " + name);
    }
  }
  if (flags.settle >= flags.seconds) flags.settle = flags.seconds / 4;
  return flags;
}

}  // namespace

int main(int argc, char** argv) {
  Flags flags;
  try {
    flags = readFlags(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "meridian-soak: " << e.what() << "\nusage: meridian-soak [--seconds N] [--monsters N] [--settle N]\n";
    return 2;
  }

  // The crowd stands within the view, so that all of it is reported to the client.
  ServerProcess server({"--seed", "7", "--monsters-per-player", std::to_string(flags.monsters), "--spawn-radius", "200",
                        "--log-level", "warning"});
  TempDir dir;
  ClientProcess client(
      server.clientArguments(dir.path(), {"--user", "soak", "--create-account", "soak@example.com", "--character",
                                          "Soaker", "--autoplay", "--log-level", "warning", "--log-file",
                                          (dir / "client.log").string(), "--duration", std::to_string(flags.seconds)}),
      "soak-password");
  if (!client.readUntil("event: Scene: encounter", std::chrono::seconds(60))) {
    std::cerr << "meridian-soak: the client did not reach the game\n" << client.output();
    return 1;
  }
  std::cout << "meridian-soak: playing " << flags.seconds << " s among " << flags.monsters << " monsters\n"
            << std::flush;

  const auto started = Clock::now();
  long peak = 0, settled = -1, last = 0;
  for (int second = 1;; ++second) {
    std::this_thread::sleep_until(started + std::chrono::seconds(second));
    const long now = residentKiB(client.pid());
    if (now < 0) break;
    last = now;
    peak = std::max(peak, now);
    if (second == flags.settle) settled = now;
    if (second % 60 == 0) std::cout << "  " << second << " s: " << mib(now) << "\n" << std::flush;
  }
  const int status = client.wait();
  const std::string output = client.output();

  std::cout << "Resident memory: peak " << mib(peak) << ", after " << flags.settle << " s " << mib(settled)
            << ", at the end " << mib(last) << "\n"
            << "Frame time: " << summaryLine(output, "Frame time: ") << "\n"
            << "Warnings and errors logged: " << summaryLine(output, "Warnings and errors logged: ") << "\n"
            << "Monsters defeated: " << summaryLine(output, "Monsters defeated: ")
            << ", levels gained: " << summaryLine(output, "Levels gained: ")
            << ", times defeated: " << summaryLine(output, "Times defeated: ")
            << ", messages in: " << summaryLine(output, "Messages in: ") << "\n";
  if (status != 0) {
    std::cerr << "meridian-soak: the client ended with status " << status << "\n"
              << output.substr(output.size() > 4000 ? output.size() - 4000 : 0);
    return 1;
  }
  // Flat: within a mebibyte, or 3 %, of what it held once the world was populated.
  const long allowance = std::max(1024L, settled * 3 / 100);
  if (settled > 0 && last > settled + allowance) {
    std::cerr << "meridian-soak: the client's memory grew by " << mib(last - settled)
              << " after the world was populated\n";
    return 1;
  }
  return 0;
}
