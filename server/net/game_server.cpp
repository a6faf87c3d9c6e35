#include "server/net/game_server.h"

#include <openssl/ssl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <sys/resource.h>

#include <algorithm>
#include <random>

#include "server/log.h"
#include "server/protocol/messages.h"

namespace meridian::server {
namespace {

constexpr std::int64_t kLongestStepMs = 1000;  // a stall longer than this is not caught up

// An IPv6 address has colons of its own, so it is bracketed to keep the port apart: "[::1]:16777".
std::string hostPort(const asio::ip::tcp::endpoint& ep) {
  std::string address = ep.address().to_string();
  if (ep.address().is_v6()) address = "[" + address + "]";
  return address + ":" + std::to_string(ep.port());
}

// A seed of 0 asks for a random one, joined from two draws as upper and lower half. Should that
// come out as 0 it becomes 1, so 0 is never taken for a real seed.
ServerSettings withSeed(ServerSettings s) {
  if (s.seed == 0) {
    std::random_device device;
    s.seed = (static_cast<std::uint64_t>(device()) << 32) | device();
    if (s.seed == 0) s.seed = 1;
  }
  if (s.dataDir.empty()) s.dataDir = defaultDataDir();
  return s;
}

}  // namespace

std::size_t raiseOpenFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return static_cast<std::size_t>(limit.rlim_cur);
}

GameServer::GameServer(ServerSettings settings)
    : settings_(withSeed(std::move(settings))),
      hashPool_(static_cast<std::size_t>(std::max(1, settings_.hashThreads))),
      buffers_(settings_.maxBufferedBytes) {
  ensureDataDir(settings_.dataDir);
  tls_ = prepareTlsMaterial(settings_);
  store_ = std::make_unique<store::Store>(settings_.dataDir / "meridian.db");
  try {
    tlsContext_.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                            asio::ssl::context::no_sslv3 | asio::ssl::context::single_dh_use);
    SSL_CTX_set_min_proto_version(tlsContext_.native_handle(), TLS1_2_VERSION);
    tlsContext_.use_certificate_chain(asio::buffer(tls_.certificateChainPem));
    tlsContext_.use_private_key(asio::buffer(tls_.privateKeyPem), asio::ssl::context::pem);
  } catch (const std::system_error& e) {
    throw std::runtime_error(std::string("the TLS certificate or key does not load: ") + e.what());
  }
  // TLS 1.2 offers forward secrecy and authenticated encryption only, as every TLS 1.3
  // suite does: no CBC with its SHA-1 or SHA-2 MAC. TLS 1.3's suites stay OpenSSL's.
  if (SSL_CTX_set_cipher_list(tlsContext_.native_handle(), "ECDHE+AESGCM:ECDHE+CHACHA20") != 1) {
    throw std::runtime_error("this OpenSSL has none of the TLS 1.2 cipher suites the server offers");
  }
  Outbox& outbox = *this;
  game_ = std::make_unique<Game>(settings_, *store_, outbox,
                                 [this](std::function<void()> work, std::function<void()> done) {
                                   runInBackground(std::move(work), std::move(done));
                                 });
  log::info("server_prepared", {{"data_dir", settings_.dataDir.string()}, {"seed", settings_.seed}});
}

// An exception leaving a destructor would end the process, so a failed stop is logged instead.
GameServer::~GameServer() {
  try {
    stop();
  } catch (const std::exception& e) {
    log::error("server_stop_failed", {{"error", e.what()}});
  }
}

void GameServer::start() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    // Beyond the limit, accepting fails ("Too many open files") before the cap is
    // reached, and nobody is told why.
    const auto files = static_cast<std::size_t>(limit.rlim_cur);
    const std::size_t fits = files > kSpareFiles + 1 ? files - kSpareFiles : 1;
    if (settings_.maxSessions > fits) {
      log::warning("session_cap_lowered",
                   {{"max_sessions", settings_.maxSessions}, {"to", fits}, {"open_files", files}});
      settings_.maxSessions = fits;
    }
  }
  asio::error_code ec;
  asio::ip::address address = asio::ip::make_address(settings_.listenAddress, ec);
  if (ec) throw std::runtime_error("\"" + settings_.listenAddress + "\" is not an IP address");
  asio::ip::tcp::endpoint ep(address, settings_.listenPort);
  acceptor_.open(ep.protocol());
  acceptor_.set_option(asio::socket_base::reuse_address(true));
  acceptor_.bind(ep, ec);
  if (ec) throw std::runtime_error("cannot listen on " + hostPort(ep) + ": " + ec.message());
  acceptor_.listen();
  endpoint_ = acceptor_.local_endpoint();
  work_.emplace(io_.get_executor());
  accept();
  lastTick_ = std::chrono::steady_clock::now();
  if (!settings_.manualClock) scheduleTick();
  thread_ = std::thread([this] { io_.run(); });
  log::info("server_ready", {{"listen", hostPort(endpoint_)}, {"ca", tls_.caFile.string()}});
}

std::string GameServer::readyLine() const {
  std::string line = "meridian-server ready on " + hostPort(endpoint_);
  if (!tls_.caFile.empty()) {
    line += " (CA: " + tls_.caFile.string() + ")";
  } else {
    line += " (certificate: " + settings_.certFile.string() + ")";
  }
  return line;
}

void GameServer::stop() {
  if (stopped_) return;
  stopped_ = true;
  if (thread_.joinable()) {
    std::promise<void> closed;
    asio::post(io_, [this, &closed] {
      log::info("server_stopping", {{"sessions", game_->sessionCount()}});
      asio::error_code ignored;
      acceptor_.close(ignored);
      tickTimer_.cancel();
      retryTimer_.cancel();
      game_->shutdown();
      // Sessions still in their handshake are not in the game.
      auto rest = sessions_;
      for (auto& [id, s] : rest) s->close("server shutting down");
      auto refused = refusing_;
      for (auto& [id, s] : refused) s->close("server shutting down");
      closed.set_value();
    });
    closed.get_future().wait();
    // Logins being checked finish and post their answers, which find no session.
    hashPool_.join();
    decodePool_.join();
    work_.reset();
    thread_.join();
  } else {
    hashPool_.join();
    decodePool_.join();
  }
  sessions_.clear();
  refusing_.clear();
  entering_.clear();
  givingWay_.clear();
  game_.reset();
  if (store_) store_->close();
  log::info("server_stopped");
  log::flush();
}

void GameServer::accept() {
  acceptor_.async_accept([this](const asio::error_code& ec, asio::ip::tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
    if (ec) {
      // Out of descriptors and the like: try again shortly rather than at once.
      log::warning("accept_failed", {{"error", ec.message()}});
      retryTimer_.expires_after(std::chrono::milliseconds(100));
      retryTimer_.async_wait([this](const asio::error_code& e) {
        if (!e) accept();
      });
      return;
    }
    asio::error_code peerError;
    std::optional<asio::ip::tcp::endpoint> remote = socket.remote_endpoint(peerError);
    if (peerError) remote.reset();
    const std::string address = net::Session::addressOf(remote);
    SessionId id = nextSession_++;
    net::SessionHost& host = *this;
    if (std::optional<std::string> refusal = refusalFor(address)) {
      log::warning("session_refused", {{"peer", address}, {"reason", *refusal}});
      if (refusing_.size() >= kMaxRefusing) {
        asio::error_code ignored;
        socket.close(ignored);
      } else {
        // Told why over TLS before it goes, so that a person sees more than a reset.
        auto session =
            std::make_shared<net::Session>(id, std::move(socket), remote, tlsContext_, host, settings_, buffers_);
        refusing_[id] = session;
        session->refuse(protocol::refused(*refusal));
      }
    } else {
      if (entering_.size() >= enteringShare()) oldestGivesWay();
      auto session =
          std::make_shared<net::Session>(id, std::move(socket), remote, tlsContext_, host, settings_, buffers_);
      sessions_[id] = session;
      entering_.insert(id);
      ++perAddress_[address];
      session->start();
    }
    accept();
  });
}

std::optional<std::string> GameServer::refusalFor(const std::string& address) const {
  // Sessions giving way hold no place; when those not logged in fill their share, the
  // oldest of them makes room.
  if (sessions_.size() - givingWay_.size() >= settings_.maxSessions && entering_.size() < enteringShare()) {
    return "the server is full, try again later";
  }
  auto it = perAddress_.find(address);
  if (it != perAddress_.end() && it->second >= settings_.maxSessionsPerAddress) {
    return "too many connections from your address";
  }
  return std::nullopt;
}

void GameServer::oldestGivesWay() {
  const SessionId id = *entering_.begin();
  entering_.erase(entering_.begin());
  std::shared_ptr<net::Session> s = sessions_.at(id);
  log::info("session_gave_way", {{"session", id}, {"peer", s->peer()}});
  if (givingWay_.size() >= kMaxRefusing) {
    s->abort("gave way to a newer connection");
    return;
  }
  givingWay_.insert(id);
  s->send(makeMessage(protocol::refused("too many are logging in now, try again later")));
  s->close("gave way to a newer connection");
}

void GameServer::scheduleTick() {
  tickTimer_.expires_after(std::chrono::milliseconds(settings_.world.tickMs));
  tickTimer_.async_wait([this](const asio::error_code& ec) {
    // A tick already due when stopping cancelled the timer still runs, without an
    // error: it must not schedule another, or the I/O thread never runs out of work.
    if (ec || !acceptor_.is_open()) return;
    auto now = std::chrono::steady_clock::now();
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastTick_).count();
    lastTick_ = now;
    if (elapsed > kLongestStepMs) {
      log::warning("server_stalled", {{"ms", elapsed}});
      elapsed = kLongestStepMs;
    }
    serverNowMs_ += elapsed;
    game_->advance(serverNowMs_);
    returnFreedMemory();
    scheduleTick();
  });
}

void GameServer::advance(std::chrono::milliseconds step) {
  std::promise<void> done;
  asio::post(io_, [this, step, &done] {
    serverNowMs_ += step.count();
    game_->advance(serverNowMs_);
    returnFreedMemory();
    // Done once what the step posted (closed sessions reaching the game) has run too.
    asio::post(io_, [&done] { done.set_value(); });
  });
  done.get_future().wait();
}

bool GameServer::waitForHandled(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(handledMutex_);
  return handledChanged_.wait_for(lock, timeout, [&] { return handled_.load() >= count; });
}

void GameServer::returnFreedMemory() {
  if (!buffers_.fellFromHigh()) return;
    // Sessions that held many frames have gone. The allocator keeps what they freed
    // between blocks still in use (a long-lived message allocated late is enough), so
    // without this the process would stay at its high mark for good.
#ifdef __GLIBC__
  ::malloc_trim(0);
#endif
  log::info("memory_returned", {{"buffered_bytes", buffers_.used()}});
}

std::size_t GameServer::bufferedBytes() {
  return call([this](Game&) { return buffers_.used(); });
}

// done is posted even when work throws, so whoever waits for it is not left hanging. It has to
// tell from its own data whether the work succeeded.
void GameServer::runInBackground(std::function<void()> work, std::function<void()> done) {
  asio::post(hashPool_, [this, work = std::move(work), done = std::move(done)]() mutable {
    try {
      work();
    } catch (const std::exception& e) {
      log::error("background_work_failed", {{"error", e.what()}});
    }
    asio::post(io_, std::move(done));
  });
}

void GameServer::sessionOpened(net::Session& session) {
  game_->connect(session.id(), session.peer(), session.address());
}

void GameServer::sessionText(SessionId id, std::string text) {
  game_->receive(id, text);
  {
    // Counted after the game has taken the text, so waitForHandled returns with its effects in
    // place. The lock keeps the change from falling between a waiter's check and its sleep, where
    // the wake-up would be lost.
    std::lock_guard lock(handledMutex_);
    ++handled_;
  }
  handledChanged_.notify_all();
}

void GameServer::sessionClosed(SessionId id) {
  if (refusing_.erase(id)) return;  // never in the game
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return;
  entering_.erase(id);
  givingWay_.erase(id);
  auto count = perAddress_.find(it->second->address());
  if (count != perAddress_.end() && --count->second == 0) perAddress_.erase(count);
  sessions_.erase(it);
  // A session can end inside a send the game is making (a client that stopped
  // reading), possibly while the game walks its sessions; it hears of it afterwards.
  asio::post(io_, [this, id] {
    if (game_) game_->disconnect(id);
  });
}

// Both hold the session while they call it: a session that ends inside the call
// removes itself from the map.
void GameServer::send(SessionId session, const Message& message) {
  auto it = sessions_.find(session);
  if (it == sessions_.end()) return;
  std::shared_ptr<net::Session> s = it->second;
  s->send(message);
}

void GameServer::admit(SessionId session) {
  if (auto it = sessions_.find(session); it != sessions_.end()) {
    it->second->admit();
    entering_.erase(session);
  }
}

// Unlike runInBackground, this catches nothing: work must keep its failures to itself, as the
// session does by storing the error text for done.
void GameServer::decodeInBackground(std::function<void()> work, std::function<void()> done) {
  asio::post(decodePool_, [this, work = std::move(work), done = std::move(done)]() mutable {
    work();
    asio::post(io_, std::move(done));
  });
}

void GameServer::close(SessionId session, std::string_view reason) {
  auto it = sessions_.find(session);
  if (it == sessions_.end()) return;
  std::shared_ptr<net::Session> s = it->second;
  s->close(reason);
}

}  // namespace meridian::server
