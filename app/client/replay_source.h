#pragma once
// --replay: a record played back without a server. The source stands in for the
// network worker behind the same two queues, on the main thread before each frame: the
// record's incoming messages go into the receive queue when the replay's clock reaches
// their times, so that the frame loop and the handlers see them as they came; what the
// client sends is taken from the send queue, counted and dropped. The phone stands
// where the record's LOCATION reports put it and faces their heading.
//
// Time: the replay's seconds are the record's, counted from its first message, and
// move on by the game time of each frame. With --replay-from everything before that
// moment is fed at once in the first frames, and the replay's clock waits there until
// the frame loop has taken it all, so the world stands as it stood at that moment.
//
// --replay-check compares what the client sends with what the record says it sent, of
// the kinds a player's play decides: PLAYERTARGETSELECT (each change of target; the
// report repeats every second), PLAYERDOATTACK and LEVELMEPLEASE, each kind in order.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/device/compass.h"
#include "platform/device/location_service.h"
#include "replay_record.h"

namespace meridian::app {

// What --replay-check found.
struct ReplayCheckResult {
  bool same = true;
  // Counts of the compared commands of the record, by kind.
  std::size_t targetChanges = 0, attacks = 0, levelRequests = 0;
  // The first difference, in words; empty when the same.
  std::string difference;
  // The record was made with --autoplay and the replay plays without it, or the other
  // way round, or the replay started within the record: the play is not repeated, so a
  // difference is expected.
  bool expected = false;

  // One or two lines for the end of the run.
  std::string text() const;
};

class ReplaySource {
 public:
  explicit ReplaySource(ReplayRecord record, double fromSeconds = 0.0);

  // Before each frame, with the game time the frame will step (0 while paused): feeds
  // what is due and takes what the client has sent since the last call.
  void beforeFrame(double frameSeconds);
  // After the last frame: takes what it sent.
  void finish() { takeSent(); }
  // What --replay-from put into the receive queue is still being taken in.
  bool catchingUp() const { return catchingUp_; }
  // Every line's time has come and the frame loop has taken every message.
  bool ended() const;
  double seconds() const { return clock_->seconds; }
  double lengthSeconds() const { return record_.lengthSeconds(); }
  std::uint64_t fed() const { return fed_; }
  std::uint64_t dropped() const { return dropped_; }
  const ReplayRecord& record() const { return record_; }

  // The phone of the record: its reports' positions and headings, on the replay's clock.
  std::shared_ptr<LocationService> location() const { return location_; }
  std::shared_ptr<Compass> compass() const { return compass_; }

  // Compares what was sent from --replay-from on with the record's lines from then to
  // where the replay's clock stands.
  // `autoplay`: this replay plays by itself.
  ReplayCheckResult check(bool autoplay) const;

  // A command and when it went out, in the record's seconds.
  struct Sent {
    double seconds = 0.0;
    std::string text;
  };
  // The last stretch of a record in which one side may send what the other has not yet:
  // the target report's interval, and a frame.
  static constexpr double kTailSeconds = 1.2;

  // The replay's own clock, which the position and heading read.
  struct SharedClock {
    double seconds = 0.0;
  };

 private:
  void feedUntil(double seconds, bool stopAtSceneChange = false);
  void takeSent();

  ReplayRecord record_;
  double from_;
  std::shared_ptr<SharedClock> clock_;
  std::size_t next_ = 0;
  bool started_ = false;
  bool catchingUp_ = false;
  // While catching up: the scene when an answer that changes it was fed.
  std::optional<std::string> sceneBefore_;
  int framesWaited_ = 0;
  static constexpr int kMostSceneWaitFrames = 15;
  std::uint64_t fed_ = 0;
  std::uint64_t dropped_ = 0;
  std::vector<Sent> sent_;
  std::shared_ptr<LocationService> location_;
  std::shared_ptr<Compass> compass_;
};

}  // namespace meridian::app
