#include "replay_source.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "net/client_socket_thread.h"
#include "platform/device/device_services.h"
#include "platform/engine/scene_manager.h"
#include "wire/message_forms.h"
#include "wire/text.h"

namespace meridian::app {
namespace {

using Worker = NetworkInterface::ClientSocketThread;

struct ReplayFix {
  double seconds = 0.0;
  LocationSample sample;
  float heading = 0.0f;
};

// The record's LOCATION reports, in order; a report whose figures do not read is left out.
std::vector<ReplayFix> recordedFixes(const ReplayRecord& record) {
  std::vector<ReplayFix> fixes;
  for (const ReplayLine& line : record.lines) {
    if (line.direction != ReplayLine::Direction::Out || text::keyword(line.message.text) != wire::keyword::kLocation) {
      continue;
    }
    const std::vector<std::string_view> values = text::split(line.message.text, ' ');
    if (values.size() <= wire::location::heading) continue;
    try {
      ReplayFix fix;
      fix.seconds = line.seconds;
      fix.sample.latitude = text::parseFloat(values[wire::location::latitude]);
      fix.sample.longitude = text::parseFloat(values[wire::location::longitude]);
      fix.sample.altitude = text::parseFloat(values[wire::location::altitude]);
      fix.sample.horizontalAccuracy = 5.0f;
      fix.sample.verticalAccuracy = 5.0f;
      fix.sample.timestamp = record.startedAt + line.seconds;
      fix.heading = text::parseFloat(values[wire::location::heading]);
      fixes.push_back(fix);
    } catch (const text::ParseError&) {
    }
  }
  return fixes;
}

// Where the record put the phone at a moment: on the straight line between the reports
// before and after it (the reports come once a second, and the phone walked between
// them), its heading the earlier report's; its first report before it, its last after
// the last. Without any report, the simulated default point.
class ReplayFixes {
 public:
  ReplayFixes(std::vector<ReplayFix> fixes, std::shared_ptr<const ReplaySource::SharedClock> clock)
      : fixes_(std::move(fixes)), clock_(std::move(clock)) {}

  ReplayFix now() const {
    if (fixes_.empty()) return fallback_;
    const double at = clock_->seconds;
    const auto after = std::upper_bound(fixes_.begin(), fixes_.end(), at,
                                        [](double s, const ReplayFix& fix) { return s < fix.seconds; });
    if (after == fixes_.begin()) return fixes_.front();
    if (after == fixes_.end()) return fixes_.back();
    const ReplayFix& a = *(after - 1);
    const ReplayFix& b = *after;
    const double span = b.seconds - a.seconds;
    const float share = span > 0 ? static_cast<float>((at - a.seconds) / span) : 0.0f;
    ReplayFix fix = a;
    fix.seconds = at;
    fix.sample.timestamp = a.sample.timestamp + (at - a.seconds);
    fix.sample.latitude = a.sample.latitude + (b.sample.latitude - a.sample.latitude) * share;
    fix.sample.longitude = a.sample.longitude + (b.sample.longitude - a.sample.longitude) * share;
    fix.sample.altitude = a.sample.altitude + (b.sample.altitude - a.sample.altitude) * share;
    return fix;
  }

 private:
  std::vector<ReplayFix> fixes_;
  std::shared_ptr<const ReplaySource::SharedClock> clock_;
  ReplayFix fallback_{0.0,
                      {0.0, static_cast<float>(DeviceServices::kDefaultLatitude),
                       static_cast<float>(DeviceServices::kDefaultLongitude), 0.0f, 5.0f, 5.0f},
                      0.0f};
};

class ReplayLocationService final : public LocationService {
 public:
  explicit ReplayLocationService(std::shared_ptr<const ReplayFixes> fixes) : fixes_(std::move(fixes)) {}
  void stop() override { running_ = false; }
  LocationServiceStatus status() const override {
    return running_ ? LocationServiceStatus::Running : LocationServiceStatus::Stopped;
  }
  bool isEnabledByUser() const override { return true; }
  LocationSample lastData() const override { return running_ ? fixes_->now().sample : LocationSample{}; }

 protected:
  void startService(float, float) override { running_ = true; }

 private:
  std::shared_ptr<const ReplayFixes> fixes_;
  bool running_ = false;
};

class ReplayCompass final : public Compass {
 public:
  explicit ReplayCompass(std::shared_ptr<const ReplayFixes> fixes) : fixes_(std::move(fixes)) {}

 protected:
  float heading() const override { return fixes_->now().heading; }

 private:
  std::shared_ptr<const ReplayFixes> fixes_;
};

// The entry's answers that change the scene: what follows them is for the next scene.
bool changesScene(std::string_view text) {
  const std::string_view keyword = text::keyword(text);
  return keyword == wire::keyword::kCharacterList || keyword == wire::keyword::kLoginWithCharacter ||
         keyword == wire::keyword::kCharSelected;
}

bool isChecked(std::string_view text) {
  const std::string_view keyword = text::keyword(text);
  return keyword == wire::keyword::kPlayerTargetSelect || keyword == wire::keyword::kPlayerDoAttack ||
         keyword == wire::keyword::kLevelMePlease;
}

struct CheckedKinds {
  std::vector<ReplaySource::Sent> targets, attacks, levels;
};

// The target report repeats every second: only its changes are the player's doing.
CheckedKinds byKind(const std::vector<ReplaySource::Sent>& sent) {
  CheckedKinds kinds;
  for (const ReplaySource::Sent& one : sent) {
    const std::string_view keyword = text::keyword(one.text);
    if (keyword == wire::keyword::kPlayerTargetSelect) {
      if (kinds.targets.empty() || kinds.targets.back().text != one.text) kinds.targets.push_back(one);
    } else if (keyword == wire::keyword::kPlayerDoAttack) {
      kinds.attacks.push_back(one);
    } else if (keyword == wire::keyword::kLevelMePlease) {
      kinds.levels.push_back(one);
    }
  }
  return kinds;
}

// The first difference of two lists of one kind, in words; empty when they agree. One
// list going on past the other within `tailFrom` and the record's end is no difference:
// the record may have stopped before a report the client was about to send.
std::string firstDifference(const char* kind, const std::vector<ReplaySource::Sent>& recorded,
                            const std::vector<ReplaySource::Sent>& sent, double tailFrom) {
  const std::size_t common = std::min(recorded.size(), sent.size());
  const auto number = [&](std::size_t i) {
    return std::string(kind) + " " + text::formatInt(static_cast<std::int64_t>(i + 1));
  };
  for (std::size_t i = 0; i < common; ++i) {
    if (recorded[i].text != sent[i].text) {
      return number(i) + ": the record has \"" + text::forLog(recorded[i].text) + "\", the replay sent \"" +
             text::forLog(sent[i].text) + "\"";
    }
  }
  if (recorded.size() > common && recorded[common].seconds < tailFrom) {
    return number(common) + ": the record has \"" + text::forLog(recorded[common].text) + "\", the replay sent no more";
  }
  if (sent.size() > common && sent[common].seconds < tailFrom) {
    return number(common) + ": the record has no more, the replay sent \"" + text::forLog(sent[common].text) + "\"";
  }
  return {};
}

}  // namespace

std::string ReplayCheckResult::text() const {
  const auto count = [](std::size_t n) { return text::formatInt(static_cast<std::int64_t>(n)); };
  if (same) {
    return "Replay check: the same as the record (" + count(targetChanges) + " target changes, " + count(attacks) +
           " attacks, " + count(levelRequests) + " level-ups)\n";
  }
  std::string out = "Replay check: differs from the record at " + difference + "\n";
  if (expected) {
    out +=
        "Replay check: a difference is expected: the record and the replay do not both play by themselves "
        "(--autoplay) from the record's start\n";
  }
  return out;
}

ReplaySource::ReplaySource(ReplayRecord record, double fromSeconds)
    : record_(std::move(record)), from_(std::max(0.0, fromSeconds)), clock_(std::make_shared<SharedClock>()) {
  clock_->seconds = from_;
  auto fixes = std::make_shared<const ReplayFixes>(recordedFixes(record_), clock_);
  location_ = std::make_shared<ReplayLocationService>(fixes);
  compass_ = std::make_shared<ReplayCompass>(fixes);
}

void ReplaySource::beforeFrame(double frameSeconds) {
  takeSent();
  if (!started_ && from_ <= 0.0) {
    // From the start there is no past to take in.
    started_ = true;
    feedUntil(0.0);
    return;
  }
  if (!started_ || catchingUp_) {
    // Everything before the starting moment, at once, for the frame loop to take in
    // within its budget over the next frames; but never beyond an answer that changes
    // the scene until the new scene stands, or the messages behind it would meet the
    // old one (over a network they come a frame or more apart).
    started_ = true;
    if (sceneBefore_) {
      // An answer that changes nothing (a scene already shown) holds it up a second at most.
      const bool waiting = Worker::ReceiveDeQueuePossible() || SceneManager::activeSceneName() == *sceneBefore_;
      if (waiting && ++framesWaited_ < kMostSceneWaitFrames) return;
      sceneBefore_.reset();
      framesWaited_ = 0;
    }
    feedUntil(from_, true);
    catchingUp_ = sceneBefore_ || Worker::ReceiveDeQueuePossible();
    return;
  }
  clock_->seconds += frameSeconds;
  feedUntil(clock_->seconds);
}

void ReplaySource::feedUntil(double seconds, bool stopAtSceneChange) {
  for (; next_ < record_.lines.size() && record_.lines[next_].seconds <= seconds; ++next_) {
    const ReplayLine& line = record_.lines[next_];
    if (line.direction != ReplayLine::Direction::In) continue;
    NetworkInterface::pushMessageBack(line.message);
    Worker::messagesIn.fetch_add(1, std::memory_order_relaxed);
    ++fed_;
    if (stopAtSceneChange && changesScene(line.message.text)) {
      sceneBefore_ = SceneManager::activeSceneName();
      ++next_;
      return;
    }
  }
}

void ReplaySource::takeSent() {
  while (Worker::SendQueue.Count() > 0) {
    std::string text = Worker::SendQueue.Dequeue();
    if (text.empty()) continue;
    Worker::messagesOut.fetch_add(1, std::memory_order_relaxed);
    ++dropped_;
    // What the client sends while it takes in the past is not the record's to compare.
    if (!catchingUp_ && isChecked(text)) sent_.push_back({clock_->seconds, std::move(text)});
  }
}

bool ReplaySource::ended() const {
  return started_ && next_ >= record_.lines.size() && !Worker::ReceiveDeQueuePossible();
}

ReplayCheckResult ReplaySource::check(bool autoplay) const {
  std::vector<Sent> recorded;
  for (const ReplayLine& line : record_.lines) {
    // The span the replay played: a run stopped early compares what it reached.
    if (line.direction == ReplayLine::Direction::Out && line.seconds >= from_ && line.seconds <= clock_->seconds &&
        isChecked(line.message.text)) {
      recorded.push_back({line.seconds, line.message.text});
    }
  }
  const CheckedKinds want = byKind(recorded), got = byKind(sent_);
  ReplayCheckResult result;
  result.targetChanges = want.targets.size();
  result.attacks = want.attacks.size();
  result.levelRequests = want.levels.size();
  for (const auto& [kind, a, b] :
       {std::tuple{"target change", &want.targets, &got.targets}, std::tuple{"attack", &want.attacks, &got.attacks},
        std::tuple{"level-up", &want.levels, &got.levels}}) {
    result.difference = firstDifference(kind, *a, *b, std::min(clock_->seconds, lengthSeconds()) - kTailSeconds);
    if (!result.difference.empty()) break;
  }
  result.same = result.difference.empty();
  // Started within the record, a player (the autoplayer too) has not made the choices
  // that led there.
  result.expected = !result.same && (autoplay != record_.madeByAutoplay || from_ > 0.0);
  return result;
}

}  // namespace meridian::app
