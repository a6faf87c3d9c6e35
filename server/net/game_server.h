#pragma once
// The development game server: a TLS acceptor, one session per connection, and the
// game, all on one I/O thread. Password hashing runs on a small pool and comes back
// to that thread. Server time comes from a steady timer ticking the world, or, for
// tests, from advance().

#include <asio.hpp>
#include <asio/ssl.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "server/game/game.h"
#include "server/net/buffer_budget.h"
#include "server/net/session.h"
#include "server/net/tls_material.h"
#include "server/server_settings.h"
#include "server/store/store.h"

namespace meridian::server {

// Raises the soft limit on open files to the hard one (systemd gives a service 1024,
// which the session cap alone would use up); returns the soft limit now.
std::size_t raiseOpenFileLimit();

class GameServer final : private net::SessionHost, private Outbox {
 public:
  // Opens the database and prepares the TLS material; throws std::runtime_error.
  explicit GameServer(ServerSettings settings);
  ~GameServer() override;
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  // Binds, listens and starts the I/O thread; throws when the address cannot be used.
  // A session cap that would leave too few of the open files allowed for everything
  // else is lowered to fit.
  void start();
  // Sends "LOGOUT" to every client, closes every session, saves and closes the
  // database, and joins the threads. Safe to call twice.
  void stop();

  asio::ip::tcp::endpoint endpoint() const { return endpoint_; }
  const std::filesystem::path& caFile() const { return tls_.caFile; }
  const ServerSettings& settings() const { return settings_; }
  // "meridian-server ready on 127.0.0.1:16777 (CA: DIR/ca.pem)".
  std::string readyLine() const;

  // With settings.manualClock: moves server time on by `step` and returns once the
  // game has done everything due by then.
  void advance(std::chrono::milliseconds step);
  // Texts taken from clients and given to the game so far.
  std::size_t handledTexts() const { return handled_.load(); }
  // Waits until at least `count` texts have been handled; false on timeout.
  bool waitForHandled(std::size_t count, std::chrono::milliseconds timeout);

  // Bytes all sessions hold beyond their allowances in partial and unsent frames.
  std::size_t bufferedBytes();

  // Connections being told they are refused at most at once; beyond, they are closed
  // unanswered. The same for those told they gave way.
  static constexpr std::size_t kMaxRefusing = 64;
  // Open files the server needs besides its sessions: those being told they go, the
  // listening socket, the database and its journals, the log files, the event loop.
  static constexpr std::size_t kSpareFiles = 2 * kMaxRefusing + 64;

  // Runs `f(game)` on the I/O thread and returns its result.
  template <class F>
  auto call(F&& f) -> decltype(f(std::declval<Game&>())) {
    using R = decltype(f(std::declval<Game&>()));
    std::packaged_task<R()> task([&] { return f(*game_); });
    auto result = task.get_future();
    asio::post(io_, [&task] { task(); });
    return result.get();
  }

 private:
  // The share of the session cap that sessions not yet logged in may hold; when it is
  // full, the oldest of them gives way to a new connection, so that connections that
  // never log in cannot keep players out.
  std::size_t enteringShare() const { return std::max<std::size_t>(1, settings_.maxSessions / 4); }

  void sessionOpened(net::Session& session) override;
  void sessionText(SessionId id, std::string text) override;
  void sessionClosed(SessionId id) override;
  void decodeInBackground(std::function<void()> work, std::function<void()> done) override;
  void send(SessionId session, const Message& message) override;
  void close(SessionId session, std::string_view reason) override;
  void admit(SessionId session) override;

  void accept();
  // Why a new connection from `address` cannot be served, or nothing.
  std::optional<std::string> refusalFor(const std::string& address) const;
  // Closes the oldest session that has not logged in, to make room for a new one.
  void oldestGivesWay();
  void scheduleTick();
  // Gives the allocator's free memory back to the system once buffers that held much are freed.
  void returnFreedMemory();
  void runInBackground(std::function<void()> work, std::function<void()> done);

  ServerSettings settings_;
  std::unique_ptr<store::Store> store_;
  TlsMaterial tls_;
  asio::io_context io_{1};
  asio::ssl::context tlsContext_{asio::ssl::context::tls_server};
  asio::ip::tcp::acceptor acceptor_{io_};
  asio::steady_timer tickTimer_{io_}, retryTimer_{io_};
  asio::thread_pool hashPool_;
  // Large client payloads are inflated here, off the I/O thread.
  asio::thread_pool decodePool_{1};
  net::BufferBudget buffers_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
  std::unique_ptr<Game> game_;
  std::map<SessionId, std::shared_ptr<net::Session>> sessions_;
  std::map<SessionId, std::shared_ptr<net::Session>> refusing_;  // told why, then closed
  std::map<std::string, std::size_t> perAddress_;                // sessions_ by peer address
  std::set<SessionId> entering_;   // of sessions_, those not logged in (oldest first), not giving way
  std::set<SessionId> givingWay_;  // of sessions_, those closing to make room
  SessionId nextSession_ = 1;
  asio::ip::tcp::endpoint endpoint_;
  std::thread thread_;
  bool stopped_ = false;

  // Server time: real time since start, except that a stall is not caught up.
  std::chrono::steady_clock::time_point lastTick_;
  std::int64_t serverNowMs_ = 0;

  std::atomic<std::size_t> handled_{0};
  std::mutex handledMutex_;
  std::condition_variable handledChanged_;
};

}  // namespace meridian::server
