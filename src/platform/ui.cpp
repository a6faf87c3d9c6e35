#include "platform/ui.h"

namespace meridian {

bool Button::click() {
  if (!canBePressed()) return false;
  // Listeners may change the button (disable it, say); run a copy.
  std::vector<std::function<void()>> listeners = onClick;
  for (const auto& listener : listeners) listener();
  return true;
}

void Toggle::setIsOn(bool on) {
  if (on == isOn_) return;
  isOn_ = on;
  std::vector<std::function<void(bool)>> listeners = onValueChanged;
  for (const auto& listener : listeners) listener(on);
}

}  // namespace meridian
