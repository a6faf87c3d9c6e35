#pragma once
// What a person at the client sees of a run, and where its log goes. On a terminal
// (stderr one that can redraw a line): one status line at the bottom, refreshed a few
// times a second, the notable events printed above it, and the whole log in the log
// file only. Otherwise plain lines among the log on stderr: "event: " and each event
// as it comes, and now and then "status: " and the status line. The frame loop never
// waits for more than one short write.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "client_options.h"
#include "game_event_finder.h"
#include "platform/engine/log.h"
#include "run_summary.h"
#include "status_line.h"

namespace meridian::app {

class ClientConsole {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kRefresh{250};
  static constexpr std::chrono::seconds kPlainStatusEvery{10};

  // Adds the log file (--log-file, or on a terminal the default one), silences the
  // log's console on a terminal and says where the log goes. Throws
  // std::runtime_error when --log-file cannot be opened; when the default cannot, the
  // console falls back to plain lines with the log on stderr.
  ClientConsole(const ClientOptions& options, const Environment& environment);
  ClientConsole(const ClientConsole&) = delete;
  ClientConsole& operator=(const ClientConsole&) = delete;

  bool onTerminal() const { return setup_.terminal; }

  // Before each frame (main thread): the events since the last call, and the status
  // line when it is due.
  void watch();
  // Between sessions, while no frame runs: the events and the status line when due.
  void idle();
  // Also hears of each event as it is shown (the window's notices).
  void setEventListener(std::function<void(const GameEvent&)> listener) { listener_ = std::move(listener); }
  // Events for which this says true are no news: neither shown nor passed on.
  void setEventFilter(std::function<bool(const GameEvent&)> noNews) { noNews_ = std::move(noNews); }
  // Shown in place of the connection's state on the status line; empty: the state again.
  void setConnectionNote(std::string note) { connectionNote_ = std::move(note); }
  // After the last frame: the events left, and the last status line as a line of its
  // own. Further notices are written as they come.
  void finish();
  // Each line written here is shown as it stands, above the status line on a terminal
  // (the driver's notices).
  std::ostream& notices() { return noticeStream_; }
  // The run until finish() or now.
  RunSummary summary() const;

 private:
  struct LogSetup {
    bool terminal = false;
    // Where the log goes, or why not where it should.
    std::string notice;
  };
  static LogSetup setUpLog(const ClientOptions& options, const Environment& environment);

  // Collects a line, then hands it to the console.
  class NoticeBuffer final : public std::streambuf {
   public:
    explicit NoticeBuffer(ClientConsole& console) : console_(console) {}

   protected:
    int_type overflow(int_type c) override;

   private:
    ClientConsole& console_;
    std::string line_;
  };

  // An event, or a notice as it stands.
  void show(std::string_view line, bool event);
  void refresh(Clock::time_point now);
  StatusLine statusNow() const;
  void sampleRates(Clock::time_point now);
  std::size_t terminalWidth() const;
  void write(std::string_view bytes) const;

  const LogSetup setup_;
  // The terminal's width where it tells none itself.
  const std::optional<std::string> columnsVariable_;
  // Where the log is not in view, its warnings and errors are events.
  GameEventFinder finder_{setup_.terminal};
  NoticeBuffer noticeBuffer_{*this};
  std::ostream noticeStream_{&noticeBuffer_};
  bool finished_ = false;
  std::function<void(const GameEvent&)> listener_;
  std::function<bool(const GameEvent&)> noNews_;
  std::string connectionNote_;
  // Event lines waiting for the next refresh (terminal only).
  std::string waiting_;
  // What the terminal shows now, so that an unchanged line is not written again.
  std::string shownStatus_;
  // The figures and the width it was made from.
  std::optional<StatusLine> shownFor_;
  std::size_t shownWidth_ = 0;
  Clock::time_point started_ = Clock::now();
  Clock::time_point ended_{};
  Clock::time_point nextRefresh_ = started_ + kRefresh;
  Clock::time_point nextPlainStatus_ = started_ + kPlainStatusEvery;
  std::uint64_t messagesInAtStart_ = 0;
  std::uint64_t messagesOutAtStart_ = 0;
  // The rates, over windows of about a second.
  std::int64_t frames_ = 0;
  Clock::time_point windowStart_ = started_;
  std::uint64_t windowIn_ = 0, windowOut_ = 0;
  std::int64_t windowFrames_ = 0;
  bool haveRates_ = false;
  double inRate_ = 0, outRate_ = 0, frameRate_ = 0;
  FrameTimeHistogram frameTimes_;
  std::atomic<std::uint64_t> warningsLogged_{0}, errorsLogged_{0};
  LogSubscription problems_;
};

}  // namespace meridian::app
