#pragma once
// What a run comes to, printed on stdout at its end (after a signal too).

#include <cstdint>
#include <string>

#include "frame_time_histogram.h"
#include "game_event_finder.h"

namespace meridian::app {

struct RunSummary {
  double secondsPlayed = 0;
  GameEventFinder::Totals totals;
  std::uint64_t messagesIn = 0;
  std::uint64_t messagesOut = 0;
  FrameTimeHistogram frameTimes;
  // Lines of the log at these levels, the game's development traces left out.
  std::uint64_t warningsLogged = 0;
  std::uint64_t errorsLogged = 0;
  // Times the client came back into the game after a lost connection (--reconnect).
  std::uint64_t reconnections = 0;

  // One "Name: value" line each, under a heading.
  std::string text() const;
  // "1 h 2 min 5 s", "2 min 5 s", "5 s": whole seconds.
  static std::string formatDuration(double seconds);
};

}  // namespace meridian::app
