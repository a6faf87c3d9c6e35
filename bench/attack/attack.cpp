// meridian-attack: the development server under the attacks a hostile player makes,
// watched from outside. The server runs as a child process with the soft limit on
// open files that systemd gives a service by default (1024), its console and its log
// file in a temporary folder; the attackers are TLS clients on loopback in this
// process. Each scenario prints the figures it measured.
//
//   meridian-attack SCENARIO [--seconds N] [--rate N] [--sessions N] [--addresses N]
//
//   teleport-memory  --sessions logged-in players from one address teleport --rate
//                    times a second to new places, send PONG blindly and never read:
//                    the server's resident memory while they play and after they go
//   teleport-cpu     one player teleports --rate times a second: the server's CPU, and
//                    how long a new account's creation and login take meanwhile
//   bad-commands     one connection that never logs in sends nonsense as fast as it
//                    can: bytes a second written to the log file and the console
//   bad-locations    the same from a logged-in player sending positions off the globe
//   slots            --addresses loopback addresses open 32 connections each and never
//                    log in; then a real player tries to log in from 127.0.0.1
//   ciphers          which TLS 1.2 cipher suites the server accepts, and TLS 1.3

#include <openssl/ssl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio.hpp>
#include <asio/ssl.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "support/test_client.h"
#include "wire/text.h"

namespace {

using namespace meridian;
using server::testing::TestClient;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kDigest = "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12";

struct Flags {
  std::string scenario;
  int seconds = 0, rate = 0, sessions = 8, addresses = 94;
};

// The server as a child process: stdout (the ready line) through a pipe, stderr (its
// console log) into a file.
class Server {
 public:
  explicit Server(const testing::TempDir& dir) : dir_(dir) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      const std::string console = (dir / "console.log").string();
      std::FILE* err = std::fopen(console.c_str(), "w");
      if (!err) ::_exit(126);
      ::dup2(::fileno(err), 2);
      rlimit limit{};
      ::getrlimit(RLIMIT_NOFILE, &limit);
      limit.rlim_cur = std::min<rlim_t>(1024, limit.rlim_max);  // systemd's default for a service
      ::setrlimit(RLIMIT_NOFILE, &limit);
      const std::string data = (dir / "data").string(), log = (dir / "server.log").string();
      ::execl(MERIDIAN_SERVER_EXE, MERIDIAN_SERVER_EXE, "--listen", "127.0.0.1:0", "--data-dir", data.c_str(),
              "--password-iterations", "1000", "--log-file", log.c_str(), "--seed", "7", nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    // "meridian-server ready on 127.0.0.1:PORT (CA: FILE)"
    const std::string ready = "meridian-server ready on 127.0.0.1:";
    if (line.rfind(ready, 0) != 0) throw std::runtime_error("the server did not get ready: " + line);
    const std::size_t colon = ready.size(), blank = line.find(' ', colon);
    port_ = static_cast<std::uint16_t>(text::parseInt32(line.substr(colon, blank - colon)));
    const std::size_t ca = line.find("(CA: ") + 5;
    caFile_ = line.substr(ca, line.find(')', ca) - ca);
  }
  ~Server() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }

  asio::ip::tcp::endpoint endpoint() const { return {asio::ip::make_address("127.0.0.1"), port_}; }
  const std::string& caFile() const { return caFile_; }

  // Resident memory in MiB, from /proc.
  double residentMiB() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    }
    return -1;
  }
  // CPU time used so far, user and system, in seconds.
  double cpuSeconds() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::size_t at = all.rfind(')') + 2;  // after the command's name: field 3 on
    std::vector<std::string> fields;
    for (std::size_t i = at; i < all.size();) {
      std::size_t j = all.find(' ', i);
      if (j == std::string::npos) j = all.size();
      fields.push_back(all.substr(i, j - i));
      i = j + 1;
    }
    const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    return (std::stod(fields.at(11)) + std::stod(fields.at(12))) / ticks;  // utime, stime
  }
  std::uintmax_t logBytes() const { return sizeOf(dir_ / "server.log"); }
  std::uintmax_t consoleBytes() const { return sizeOf(dir_ / "console.log"); }
  // Lines of the console log that hold `text`.
  std::size_t consoleLinesWith(const std::string& text) const {
    std::ifstream in(dir_ / "console.log");
    std::string line;
    std::size_t n = 0;
    while (std::getline(in, line)) n += line.find(text) != std::string::npos;
    return n;
  }

 private:
  static std::uintmax_t sizeOf(const std::filesystem::path& file) {
    std::error_code ec;
    auto n = std::filesystem::file_size(file, ec);
    return ec ? 0 : n;
  }
  const testing::TempDir& dir_;
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
  std::string caFile_;
};

std::string fixed(double value, int decimals = 1) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

std::string location(double latitude, double longitude) {
  return "LOCATION " + text::formatDouble(latitude) + " " + text::formatDouble(longitude) +
         " 410 90 15 1.2 14.9 3 1 False";
}

// An account, a login and a character; the client stands at a first place.
std::unique_ptr<TestClient> player(const Server& server, const std::string& name, const std::string& from) {
  auto c = std::make_unique<TestClient>(server.endpoint(), server.caFile(), "localhost", from);
  c->send("ACCOUNTCREATION " + name + " " + kDigest + " " + name + "@example.org");
  c->waitFor("ACCOUNTCREATESUCCESS");
  c->send("LOGIN " + name + " " + kDigest);
  c->waitFor("LCL");
  c->send("CHARCREATENEW \n" + name);
  c->waitFor("CHARSELECTED");
  c->send(location(47.3769, 8.5417));
  c->waitFor("TERRAINCHUNKDATA");
  return c;
}

// Milliseconds from connecting to the answer of a login, for a new account.
double newLoginMs(const Server& server, const std::string& name) {
  const auto start = Clock::now();
  TestClient c(server.endpoint(), server.caFile());
  c.send("ACCOUNTCREATION " + name + " " + kDigest + " " + name + "@example.org");
  c.waitFor("ACCOUNTCREATESUCCESS", 120s);
  c.send("LOGIN " + name + " " + kDigest);
  c.waitFor("LCL", 120s);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A place on a new chunk each time, anywhere on the globe.
struct Teleporter {
  std::mt19937 random{11};
  std::string next() {
    std::uniform_real_distribution<double> latitude(-60, 60), longitude(-170, 170);
    return location(latitude(random), longitude(random));
  }
};

// Sends `texts` at `rate` a second until `until`; false when the server ended the connection.
template <class Next>
bool sendAtRate(TestClient& c, int rate, Clock::time_point until, Next next) {
  auto due = Clock::now();
  auto pong = due + 5s;
  const auto step = std::chrono::nanoseconds(1'000'000'000 / std::max(1, rate));
  try {
    while (Clock::now() < until) {
      c.send(next());
      if (Clock::now() >= pong) {
        c.send("PONG PING");  // blindly: the PINGs are never read
        pong += 5s;
      }
      due += step;
      std::this_thread::sleep_until(due);
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

int teleportMemory(const Flags& f) {
  testing::TempDir dir;
  Server server(dir);
  const int seconds = f.seconds ? f.seconds : 60, rate = f.rate ? f.rate : 6;
  std::vector<std::unique_ptr<TestClient>> players;
  for (int i = 0; i < f.sessions; ++i) players.push_back(player(server, "tele" + std::to_string(i), "127.0.0.1"));
  const double before = server.residentMiB();
  std::cout << "teleport-memory: " << f.sessions << " players, " << rate << " teleports/s each, never reading, for "
            << seconds << " s; server at " << fixed(before) << " MiB\n";
  const auto until = Clock::now() + std::chrono::seconds(seconds);
  std::vector<std::thread> threads;
  std::atomic<int> ended{0};
  for (int i = 0; i < f.sessions; ++i) {
    threads.emplace_back([&, i] {
      Teleporter t{std::mt19937(static_cast<unsigned>(100 + i))};
      if (!sendAtRate(*players[static_cast<std::size_t>(i)], rate, until, [&] { return t.next(); })) ++ended;
    });
  }
  double peak = before;
  for (int s = 1; s <= seconds; ++s) {
    std::this_thread::sleep_for(1s);
    peak = std::max(peak, server.residentMiB());
    if (s % 10 == 0) std::cout << "  " << s << " s: " << fixed(server.residentMiB()) << " MiB\n" << std::flush;
  }
  for (auto& t : threads) t.join();
  players.clear();
  std::this_thread::sleep_for(5s);  // the sessions close and their queues go
  std::cout << "  peak " << fixed(peak) << " MiB; 5 s after the players left " << fixed(server.residentMiB())
            << " MiB; sessions ended by the server: " << ended << "\n";
  return 0;
}

int teleportCpu(const Flags& f) {
  testing::TempDir dir;
  Server server(dir);
  const int seconds = f.seconds ? f.seconds : 20, rate = f.rate ? f.rate : 10;
  const double quiet = newLoginMs(server, "quiet");
  auto c = player(server, "tele", "127.0.0.1");
  const auto until = Clock::now() + std::chrono::seconds(seconds);
  const double cpu0 = server.cpuSeconds();
  const auto t0 = Clock::now();
  Teleporter t;
  std::thread attacker([&] { sendAtRate(*c, rate, until, [&] { return t.next(); }); });
  std::this_thread::sleep_for(std::chrono::seconds(seconds / 2));
  const double busy = newLoginMs(server, "busy");
  attacker.join();
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  std::cout << "teleport-cpu: " << rate << " teleports/s for " << seconds << " s: server CPU "
            << fixed(100 * (server.cpuSeconds() - cpu0) / wall) << " % of a core; a new account's creation and login "
            << fixed(quiet) << " ms quiet, " << fixed(busy) << " ms meanwhile (x" << fixed(busy / quiet) << ")\n";
  return 0;
}

template <class Make>
int flood(const Flags& f, const char* name, const std::function<std::unique_ptr<TestClient>(const Server&)>& connect,
          Make nonsense) {
  testing::TempDir dir;
  Server server(dir);
  const int seconds = f.seconds ? f.seconds : 10;
  auto c = connect(server);
  const std::uintmax_t log0 = server.logBytes(), console0 = server.consoleBytes();
  const auto t0 = Clock::now(), until = t0 + std::chrono::seconds(seconds);
  std::size_t sent = 0;
  bool closed = false;
  try {
    while (Clock::now() < until) {
      c->send(nonsense());
      ++sent;
    }
  } catch (const std::exception&) {
    closed = true;
  }
  const double took = std::chrono::duration<double>(Clock::now() - t0).count();
  std::this_thread::sleep_for(1s);  // what was sent is logged
  const double wall = std::max(took, 1.0);
  const std::uintmax_t logged = server.logBytes() - log0, console = server.consoleBytes() - console0;
  std::cout << name << ": " << sent << " commands in " << fixed(took, 2) << " s"
            << (closed ? " (then the server closed the connection)" : "") << "; log file " << logged << " bytes ("
            << fixed(static_cast<double>(logged) / wall / 1e6, 3) << " MB/s), console " << console << " bytes ("
            << fixed(static_cast<double>(console) / wall / 1e6, 3) << " MB/s)\n";
  return 0;
}

// Idle TLS connections: each connects from its address, completes its handshake and
// reads until the server ends it.
class IdleCrowd {
 public:
  IdleCrowd(asio::ip::tcp::endpoint server, const std::string& caFile) : server_(server) {
    tls_.load_verify_file(caFile);
    tls_.set_verify_mode(asio::ssl::verify_peer);
  }
  void join(const std::string& from) {
    auto& m = *members_.emplace_back(std::make_unique<Member>(io_, tls_));
    m.stream.next_layer().open(asio::ip::tcp::v4());
    m.stream.next_layer().bind({asio::ip::make_address(from), 0});
    m.stream.next_layer().async_connect(server_, [this, &m](const asio::error_code& ec) {
      if (ec) return void(++failed);
      m.stream.async_handshake(asio::ssl::stream_base::client, [this, &m](const asio::error_code& e) {
        if (e) return void(++failed);
        ++open;
        read(m);
      });
    });
  }
  void run(std::chrono::seconds time) { io_.run_for(time); }
  std::size_t open = 0, failed = 0, closed = 0;

 private:
  struct Member {
    Member(asio::io_context& io, asio::ssl::context& tls) : stream(io, tls) {}
    asio::ssl::stream<asio::ip::tcp::socket> stream;
    std::array<std::uint8_t, 4096> buffer{};
  };
  void read(Member& m) {
    m.stream.async_read_some(asio::buffer(m.buffer), [this, &m](const asio::error_code& ec, std::size_t) {
      if (ec) return void(++closed);
      read(m);
    });
  }
  asio::io_context io_;
  asio::ssl::context tls_{asio::ssl::context::tls_client};
  asio::ip::tcp::endpoint server_;
  std::vector<std::unique_ptr<Member>> members_;
};

int slots(const Flags& f) {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;  // this process holds one end of every connection
  ::setrlimit(RLIMIT_NOFILE, &limit);
  testing::TempDir dir;
  Server server(dir);
  const int seconds = f.seconds ? f.seconds : 20;
  const double before = server.residentMiB();
  IdleCrowd crowd(server.endpoint(), server.caFile());
  for (int a = 0; a < f.addresses; ++a) {
    for (int k = 0; k < 32; ++k) crowd.join("127.0.2." + std::to_string(a + 1));
  }
  std::thread attackers([&] { crowd.run(std::chrono::seconds(seconds + 30)); });
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  std::string outcome;
  const auto t0 = Clock::now();
  try {
    newLoginMs(server, "real");
    outcome = "logged in after " + fixed(std::chrono::duration<double, std::milli>(Clock::now() - t0).count()) + " ms";
  } catch (const std::exception& e) {
    outcome = std::string("refused (") + e.what() + ")";
  }
  const double during = server.residentMiB();
  std::cout << "slots: " << f.addresses << " addresses x 32 connections that never log in, for " << seconds
            << " s: a real login from 127.0.0.1 " << outcome << "; server " << fixed(before) << " -> " << fixed(during)
            << " MiB; accept_failed lines " << server.consoleLinesWith("event=accept_failed") << ", sessions refused "
            << server.consoleLinesWith("event=session_refused") << ", given way "
            << server.consoleLinesWith("event=session_gave_way") << "\n";
  attackers.join();
  std::cout << "  attackers: " << crowd.open << " handshakes done, " << crowd.failed << " failed, " << crowd.closed
            << " ended by the server\n";
  return 0;
}

int ciphers(const Flags&) {
  testing::TempDir dir;
  Server server(dir);
  auto handshake = [&](int version, const char* cipher) {
    asio::io_context io;
    asio::ssl::context tls(asio::ssl::context::tls_client);
    SSL_CTX_set_min_proto_version(tls.native_handle(), version);
    SSL_CTX_set_max_proto_version(tls.native_handle(), version);
    if (cipher && SSL_CTX_set_cipher_list(tls.native_handle(), cipher) != 1) return false;
    tls.set_verify_mode(asio::ssl::verify_none);
    asio::ssl::stream<asio::ip::tcp::socket> stream(io, tls);
    stream.next_layer().connect(server.endpoint());
    asio::error_code ec;
    stream.handshake(asio::ssl::stream_base::client, ec);
    return !ec;
  };
  const char* suites[] = {"ECDHE-ECDSA-AES128-GCM-SHA256",
                          "ECDHE-ECDSA-AES256-GCM-SHA384",
                          "ECDHE-ECDSA-CHACHA20-POLY1305",
                          "ECDHE-ECDSA-AES128-SHA",
                          "ECDHE-ECDSA-AES256-SHA",
                          "ECDHE-ECDSA-AES128-SHA256",
                          "ECDHE-ECDSA-AES256-SHA384",
                          "ECDHE-ECDSA-AES128-CCM",
                          "AES128-GCM-SHA256",
                          "AES128-SHA"};
  std::cout << "ciphers: TLS 1.2 accepts";
  for (const char* s : suites) {
    if (handshake(TLS1_2_VERSION, s)) std::cout << " " << s;
  }
  std::cout << "; TLS 1.3 " << (handshake(TLS1_3_VERSION, nullptr) ? "accepted" : "refused") << "\n";
  return 0;
}

Flags readFlags(int argc, char** argv) {
  if (argc < 2) throw std::invalid_argument("which scenario?");
  Flags f;
  f.scenario = argv[1];
  for (int i = 2; i < argc; i += 2) {
    const std::string name = argv[i];
    if (i + 1 >= argc) throw std::invalid_argument(name + " needs a value");
    const int value = text::parseInt32(argv[i + 1]);
    if (value <= 0) throw std::invalid_argument(name + " must be positive");
    if (name == "--seconds") {
      f.seconds = value;
    } else if (name == "--rate") {
      f.rate = value;
    } else if (name == "--sessions") {
      f.sessions = value;
    } else if (name == "--addresses") {
      f.addresses = std::min(value, 250);
    } else {
      throw std::invalid_argument("unknown flag " + name);
    }
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  Flags f;
  try {
    f = readFlags(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "meridian-attack: " << e.what()
              << "\nusage: meridian-attack teleport-memory|teleport-cpu|bad-commands|bad-locations|slots|ciphers "
                 "[--seconds N] [--rate N] [--sessions N] [--addresses N]\n";
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);
  try {
    if (f.scenario == "teleport-memory") return teleportMemory(f);
    if (f.scenario == "teleport-cpu") return teleportCpu(f);
    if (f.scenario == "bad-commands") {
      return flood(
          f, "bad-commands", [](const Server& s) { return std::make_unique<TestClient>(s.endpoint(), s.caFile()); },
          [] { return std::string("LOCATION nonsense"); });
    }
    if (f.scenario == "bad-locations") {
      return flood(
          f, "bad-locations", [](const Server& s) { return player(s, "lost", "127.0.0.1"); },
          [] { return location(1000, 8.5417); });
    }
    if (f.scenario == "slots") return slots(f);
    if (f.scenario == "ciphers") return ciphers(f);
    std::cerr << "meridian-attack: unknown scenario " << f.scenario << "\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "meridian-attack: " << e.what() << "\n";
    return 1;
  }
}
