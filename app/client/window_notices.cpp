#include "window_notices.h"

#include <algorithm>

namespace meridian::app {

bool EscapeConfirmation::press(double now, bool somethingOpen) {
  if (somethingOpen) {
    // Closing a panel is not the first of two presses.
    asking_ = false;
    return true;
  }
  if (asking(now)) {
    asking_ = false;
    return true;
  }
  asking_ = true;
  askedAt_ = now;
  return false;
}

void WindowNotices::add(std::string text, double now) {
  notices_.push_back({std::move(text), now});
  while (notices_.size() > kMost) notices_.pop_front();
}

std::vector<WindowNotices::Shown> WindowNotices::at(double now) {
  std::erase_if(notices_, [now](const Notice& n) { return now - n.added >= kShown; });
  std::vector<Shown> shown;
  shown.reserve(notices_.size());
  for (const Notice& n : notices_) {
    const double left = kShown - std::max(0.0, now - n.added);
    shown.push_back({n.text, static_cast<float>(std::min(1.0, left / kFade))});
  }
  return shown;
}

bool shownInWindow(const GameEvent& event) {
  // Listed by what is left out, so that kinds added later are told.
  using Kind = GameEvent::Kind;
  return event.kind != Kind::SceneChanged && event.kind != Kind::Warning && event.kind != Kind::Error;
}

}  // namespace meridian::app
