#pragma once
// The meridian-server executable as a child process, started as scripts/play starts
// it: a free loopback port, its data in a temporary folder (with quick password
// hashing here), its log on its output for the test to read. Made once it is ready.

#include <signal.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/client_process.h"
#include "support/temp_dir.h"
#include "wire/text.h"

namespace meridian::testing {

class ServerProcess {
 public:
  explicit ServerProcess(const std::vector<std::string>& more) : ServerProcess(more, {}, 0) {}
  // On this data folder (empty: a temporary one) and port (0: a free one), so that a
  // server can start again where a killed one ran.
  ServerProcess(const std::vector<std::string>& more, std::filesystem::path dataDir, int port)
      : dataDir_(dataDir.empty() ? data_ / "server" : std::move(dataDir)),
        process_(MERIDIAN_SERVER_EXE, arguments(dataDir_, port, more), std::nullopt) {
    constexpr std::string_view kReady = "meridian-server ready on 127.0.0.1:";
    if (!process_.readUntil(std::string(kReady))) {
      throw std::runtime_error("the server did not get ready:\n" + process_.output());
    }
    // "meridian-server ready on 127.0.0.1:PORT (CA: FILE)"
    const std::string out = process_.output();
    const std::size_t at = out.find(kReady) + kReady.size();
    port_ = static_cast<std::uint16_t>(text::parseInt32(out.substr(at, out.find(' ', at) - at)));
    const std::size_t ca = out.find("(CA: ", at) + 5;
    caFile_ = out.substr(ca, out.find(')', ca) - ca);
  }

  ChildProcess& process() { return process_; }
  std::uint16_t port() const { return port_; }
  const std::string& caFile() const { return caFile_; }
  const std::filesystem::path& dataDir() const { return dataDir_; }
  // A client's flags to play against this server, trusting its CA, with its data in
  // dataFolder/Data, followed by `more`.
  std::vector<std::string> clientArguments(const std::filesystem::path& dataFolder,
                                           std::initializer_list<std::string> more = {}) const {
    std::vector<std::string> args{
        "--port",     std::to_string(port_),         "--tls-host", "localhost", "--ca", caFile_,
        "--data-dir", (dataFolder / "Data").string()};
    args.insert(args.end(), more);
    return args;
  }
  // SIGKILL: gone at once, without a goodbye to its players.
  void kill() {
    ::kill(process_.pid(), SIGKILL);
    process_.wait();
  }
  // SIGSTOP and SIGCONT: a frozen server keeps its sockets open and says nothing.
  void freeze() { ::kill(process_.pid(), SIGSTOP); }
  void thaw() { ::kill(process_.pid(), SIGCONT); }
  // SIGTERM, as a person ends it; returns its exit status.
  int terminate() {
    ::kill(process_.pid(), SIGTERM);
    return process_.wait();
  }

 private:
  static std::vector<std::string> arguments(const std::filesystem::path& dataDir, int port,
                                            const std::vector<std::string>& more) {
    std::vector<std::string> args{
        "--listen", "127.0.0.1:" + std::to_string(port), "--data-dir", dataDir.string(), "--password-iterations",
        "1000"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  TempDir data_;
  std::filesystem::path dataDir_;
  ChildProcess process_;
  std::uint16_t port_ = 0;
  std::string caFile_;
};

}  // namespace meridian::testing
