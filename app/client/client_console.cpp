#include "client_console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "net/client_socket_thread.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "terminal_text.h"

namespace meridian::app {
namespace {

using Worker = NetworkInterface::ClientSocketThread;

// Back to the first column, then the ANSI sequence that erases to the end of the line.
constexpr std::string_view kEraseLine = "\r\x1b[K";

}  // namespace

ClientConsole::LogSetup ClientConsole::setUpLog(const ClientOptions& options, const Environment& environment) {
  // A "dumb" terminal (an editor's shell window) cannot redraw a line.
  LogSetup setup{::isatty(STDERR_FILENO) == 1 && environment("TERM").value_or("") != "dumb", {}};
  std::string path = options.logFile;
  // A path given by option is opened outside the try block, so its failure reaches the caller;
  // only a failing default file leads to plain lines.
  if (!path.empty()) {
    Log::addFile(path, kLogFileBytes, kLogFilesKept);
  } else if (setup.terminal) {
    try {
      path = defaultLogFile(environment).value_or("");
      // Thrown so that a missing path and a file that will not open share the handler below.
      if (path.empty()) throw std::runtime_error("no log file: neither XDG_STATE_HOME nor HOME is set");
      Log::addFile(path, kLogFileBytes, kLogFilesKept);
    } catch (const std::runtime_error& e) {
      setup.terminal = false;
      setup.notice = std::string("meridian-client: ") + e.what() + "; the log goes to stderr\n";
      return setup;
    }
  }
  if (setup.terminal) {
    // Switched off only after a file was added, so that the log is not left without a destination.
    Log::setConsoleEnabled(false);
    setup.notice = "meridian-client: the log goes to " + path + "\n";
  }
  return setup;
}

ClientConsole::ClientConsole(const ClientOptions& options, const Environment& environment)
    : setup_(setUpLog(options, environment)),
      columnsVariable_(environment("COLUMNS")),
      messagesInAtStart_(Worker::messagesIn),
      messagesOutAtStart_(Worker::messagesOut),
      windowIn_(messagesInAtStart_),
      windowOut_(messagesOutAtStart_) {
  write(setup_.notice);
  // Any thread may log; the traces are the game's own chatter, not problems.
  problems_ = Log::listen(LogLevel::Warning, [this](const LogEvent& line) {
    if (line.trace) return;
    (line.level == LogLevel::Warning ? warningsLogged_ : errorsLogged_).fetch_add(1, std::memory_order_relaxed);
  });
}

void ClientConsole::watch() {
  // The frame before this call; the first call follows none.
  if (frames_ > 0) frameTimes_.add(Engine::lastFrameWorkSeconds());
  ++frames_;
  idle();
}

void ClientConsole::idle() {
  for (const GameEvent& event : finder_.find()) {
    if (noNews_ && noNews_(event)) continue;
    show(event.text, true);
    if (listener_) listener_(event);
  }
  const Clock::time_point now = Clock::now();
  if (now >= nextRefresh_) refresh(now);
}

StatusLine ClientConsole::statusNow() const {
  StatusLine status = StatusLine::read(inRate_, outRate_, frameRate_);
  if (!connectionNote_.empty()) status.connection = connectionNote_;
  return status;
}

void ClientConsole::show(std::string_view line, bool event) {
  const std::string shown = TerminalText::printable(line) + "\n";
  // After finish() no refresh would empty waiting_, so later lines are written at once.
  if (setup_.terminal && !finished_) {
    waiting_ += shown;
  } else {
    write(event ? "event: " + shown : shown);
  }
}

void ClientConsole::refresh(Clock::time_point now) {
  nextRefresh_ = now + kRefresh;
  sampleRates(now);
  if (!setup_.terminal && now < nextPlainStatus_) return;
  const StatusLine status = statusNow();
  if (setup_.terminal) {
    const std::size_t width = terminalWidth();
    // The rates change about once a second, the refreshes come four times as often:
    // the same figures at the same width make the line on the screen again.
    if (waiting_.empty() && shownFor_ && *shownFor_ == status && shownWidth_ == width) return;
    std::string line = status.terminalForm(width);
    shownFor_ = status;
    shownWidth_ = width;
    if (waiting_.empty() && line == shownStatus_) return;
    // The old status line gives way to the events, and comes back under them.
    std::string out = waiting_.empty() ? std::string() : std::string(kEraseLine) + waiting_;
    waiting_.clear();
    out += line;
    write(out);
    shownStatus_ = std::move(line);
  } else {
    nextPlainStatus_ = now + kPlainStatusEvery;
    write(status.plainForm());
  }
}

void ClientConsole::sampleRates(Clock::time_point now) {
  const double elapsed = std::chrono::duration<double>(now - windowStart_).count();
  // The first window may be short, so that rates appear with the first refresh; later ones last at
  // least a second. 60 frames in 1.2 s make 50 a second.
  if (elapsed <= 0 || (haveRates_ && elapsed < 1.0)) return;
  // Read once for both the rate and the next window's start, so a message arriving meanwhile
  // counts in the next window.
  const std::uint64_t in = Worker::messagesIn, out = Worker::messagesOut;
  inRate_ = static_cast<double>(in - windowIn_) / elapsed;
  outRate_ = static_cast<double>(out - windowOut_) / elapsed;
  frameRate_ = static_cast<double>(frames_ - windowFrames_) / elapsed;
  windowStart_ = now;
  windowIn_ = in;
  windowOut_ = out;
  windowFrames_ = frames_;
  haveRates_ = true;
}

void ClientConsole::finish() {
  if (finished_) return;
  for (const GameEvent& event : finder_.find()) {
    if (!noNews_ || !noNews_(event)) show(event.text, true);
  }
  ended_ = Clock::now();
  sampleRates(ended_);
  const StatusLine status = statusNow();
  if (setup_.terminal) {
    // The last state stays on the screen as a line of its own.
    write(std::string(kEraseLine) + waiting_ + status.fitted(terminalWidth() - 1) + "\n");
    waiting_.clear();
  } else {
    write(status.plainForm());
  }
  finished_ = true;
}

RunSummary ClientConsole::summary() const {
  const Clock::time_point end = finished_ ? ended_ : Clock::now();
  return {std::chrono::duration<double>(end - started_).count(),
          finder_.totals(),
          Worker::messagesIn - messagesInAtStart_,
          Worker::messagesOut - messagesOutAtStart_,
          frameTimes_,
          warningsLogged_.load(std::memory_order_relaxed),
          errorsLogged_.load(std::memory_order_relaxed)};
}

std::size_t ClientConsole::terminalWidth() const {
  // Asked at every drawing, so that a resized terminal is followed.
  winsize size{};
  const std::size_t columns = ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
  return StatusLine::terminalWidth(columns, columnsVariable_);
}

void ClientConsole::write(std::string_view bytes) const {
  while (!bytes.empty()) {
    // The call may take only part of the bytes; the loop sends the rest.
    const ssize_t n = ::write(STDERR_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A closed or stuck stderr costs the display, never the game.
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

ClientConsole::NoticeBuffer::int_type ClientConsole::NoticeBuffer::overflow(int_type c) {
  // An end-of-file argument carries no character; the answer must differ from eof, which would
  // mean failure.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  if (traits_type::to_char_type(c) != '\n') {
    line_ += traits_type::to_char_type(c);
    return c;
  }
  // The newline is not stored, because show() adds its own. Text without one stays in line_ until
  // a later newline completes it.
  console_.show(line_, false);
  line_.clear();
  return c;
}

}  // namespace meridian::app
