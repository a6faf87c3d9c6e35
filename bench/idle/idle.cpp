// The idle client, watched from outside: meridian-server and meridian-client
// --headless as scripts/play starts them, the client logged in and standing still
// (no --autoplay, nobody walking), and the share of a core each process takes over a
// minute, from the user and system times of /proc/PID/stat. Then, since the frames
// that follow the entry into the world are the longest a steady game has, a few
// short sessions that enter the world and end, each with the frame times of its own
// summary.
//
//   meridian-idle [--seconds N] [--settle N] [--entries N]
//
// Defaults: 60 s measured, after 10 s in the world; 5 entries.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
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

// User and system time of a process in clock ticks, or -1 once it has gone.
long long cpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return -1;
  // The command's name is in parentheses and may hold blanks: fields count after it.
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  // state is field 3; utime and stime are fields 14 and 15.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoll(field);
    if (i == 15) stime = std::stoll(field);
  }
  return utime + stime;
}

// Nanoseconds on a CPU of the process's threads now alive (/proc/PID/task/*/schedstat):
// finer than the clock ticks of stat, which at a tenth of a percent count a few a second.
long long cpuNanoseconds(pid_t pid) {
  long long total = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream schedstat(task.path() / "schedstat");
    long long onCpu = 0;
    if (schedstat >> onCpu) total += onCpu;
  }
  return error ? -1 : total;
}

// Context switches of each thread now alive, by its name and id: voluntary ones are the thread's own waits, so their
// rate is how often it wakes; the involuntary ones are preemptions.
struct Switches {
  long long voluntary = 0;
  long long involuntary = 0;
  long long onCpuNs = 0;
};

std::map<std::string, Switches> threadSwitches(pid_t pid) {
  std::map<std::string, Switches> byThread;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream status(task.path() / "status");
    std::string line, name;
    Switches counts;
    while (std::getline(status, line)) {
      const std::size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      const std::string key = line.substr(0, colon);
      std::string value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(" \t"));
      if (key == "Name") name = value;
      if (key == "voluntary_ctxt_switches") counts.voluntary = text::parseInt64(value);
      if (key == "nonvoluntary_ctxt_switches") counts.involuntary = text::parseInt64(value);
    }
    if (name.empty()) continue;
    std::ifstream schedstat(task.path() / "schedstat");
    schedstat >> counts.onCpuNs;
    byThread[name + " (" + task.path().filename().string() + ")"] = counts;
  }
  return byThread;
}

void printWakeups(const char* who, const std::map<std::string, Switches>& before,
                  const std::map<std::string, Switches>& after, double seconds) {
  for (const auto& [name, counts] : after) {
    const auto was = before.find(name);
    if (was == before.end()) continue;
    std::printf("  %s thread %-24s %7.3f %% of a core, %6.2f wakeups/s, %5.2f preemptions/s\n", who, name.c_str(),
                100.0 * static_cast<double>(counts.onCpuNs - was->second.onCpuNs) / 1e9 / seconds,
                static_cast<double>(counts.voluntary - was->second.voluntary) / seconds,
                static_cast<double>(counts.involuntary - was->second.involuntary) / seconds);
  }
}

// The rest of the line after `label` in the client's output, or "(missing)".
std::string summaryLine(const std::string& output, const std::string& label) {
  const std::size_t at = output.rfind("\n" + label);
  if (at == std::string::npos) return "(missing)";
  const std::size_t start = at + 1 + label.size();
  return output.substr(start, output.find('\n', start) - start);
}

struct Flags {
  int seconds = 60;
  int settle = 10;
  int entries = 5;
};

Flags readFlags(int argc, char** argv) {
  Flags flags;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (i + 1 >= argc) throw std::invalid_argument(name + " needs a value");
    const int value = text::parseInt32(argv[++i]);
    if (value < 0) throw std::invalid_argument(name + " must not be negative");
    if (name == "--seconds") {
      flags.seconds = value;
    } else if (name == "--settle") {
      flags.settle = value;
    } else if (name == "--entries") {
      flags.entries = value;
    } else {
      throw std::invalid_argument("unknown flag " + name);
    }
  }
  return flags;
}

// The server as scripts/play starts it: monsters within 100 m.
std::vector<std::string> serverFlags() { return {"--seed", "1", "--spawn-radius", "100", "--log-level", "warning"}; }

// A new account and character of these names.
std::vector<std::string> clientFlags(const ServerProcess& server, const TempDir& dir, const std::string& user,
                                     const std::string& character, int seconds) {
  return server.clientArguments(
      dir.path(), {"--user", user, "--create-account", user + "@example.com", "--character", character, "--log-level",
                   "warning", "--log-file", (dir / "client.log").string(), "--duration", std::to_string(seconds)});
}

double share(long long ticks, double seconds) {
  return 100.0 * static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK)) / seconds;
}

int measureIdle(const Flags& flags) {
  ServerProcess server(serverFlags());
  TempDir dir;
  ClientProcess client(clientFlags(server, dir, "idle", "Idler", flags.settle + flags.seconds + 5), "idle-password");
  if (!client.readUntil("event: Scene: encounter", std::chrono::seconds(60))) {
    std::cerr << "meridian-idle: the client did not reach the game\n" << client.output();
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(flags.settle));
  const long long client0 = cpuTicks(client.pid()), server0 = cpuTicks(server.process().pid());
  const long long clientNs0 = cpuNanoseconds(client.pid());
  const long long serverNs0 = cpuNanoseconds(server.process().pid());
  const auto clientSwitches0 = threadSwitches(client.pid());
  const auto serverSwitches0 = threadSwitches(server.process().pid());
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(flags.seconds));
  const long long client1 = cpuTicks(client.pid()), server1 = cpuTicks(server.process().pid());
  const long long clientNs1 = cpuNanoseconds(client.pid());
  const long long serverNs1 = cpuNanoseconds(server.process().pid());
  const auto clientSwitches1 = threadSwitches(client.pid());
  const auto serverSwitches1 = threadSwitches(server.process().pid());
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const int status = client.wait();
  const std::string output = client.output();
  if (client0 < 0 || client1 < 0 || status != 0) {
    std::cerr << "meridian-idle: the client ended early, with status " << status << "\n" << output;
    return 1;
  }
  std::printf("Idle in the world for %.0f s: the client %.3f %% of a core, the server %.3f %%\n", elapsed,
              share(client1 - client0, elapsed), share(server1 - server0, elapsed));
  std::printf("The threads on a CPU, from their schedstat: the client %.3f %% of a core, the server %.3f %%\n",
              100.0 * static_cast<double>(clientNs1 - clientNs0) / 1e9 / elapsed,
              100.0 * static_cast<double>(serverNs1 - serverNs0) / 1e9 / elapsed);
  printWakeups("client", clientSwitches0, clientSwitches1, elapsed);
  printWakeups("server", serverSwitches0, serverSwitches1, elapsed);
  std::printf("The client's frames over its run: %s; messages in: %s\n", summaryLine(output, "Frame time: ").c_str(),
              summaryLine(output, "Messages in: ").c_str());
  return 0;
}

// Sessions that enter the world and stay a few seconds: the frames of each, the
// entry's included.
int measureEntries(const Flags& flags) {
  ServerProcess server(serverFlags());
  for (int i = 0; i < flags.entries; ++i) {
    TempDir dir;
    ClientProcess client(clientFlags(server, dir, "entry" + std::to_string(i + 1),
                                     std::string("Entrant") + static_cast<char>('a' + i), 30),
                         "idle-password");
    if (!client.readUntil("event: Scene: encounter", std::chrono::seconds(60))) {
      std::cerr << "meridian-idle: the client did not reach the game\n" << client.output();
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(5));
    ::kill(client.pid(), SIGINT);
    client.wait();
    std::printf("Entry %d: %s\n", i + 1, summaryLine(client.output(), "Frame time: ").c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Flags flags;
  try {
    flags = readFlags(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "meridian-idle: " << e.what() << "\nusage: meridian-idle [--seconds N] [--settle N] [--entries N]\n";
    return 2;
  }
  std::cout << std::flush;
  if (flags.seconds > 0 && measureIdle(flags) != 0) return 1;
  std::fflush(stdout);
  return measureEntries(flags);
}
