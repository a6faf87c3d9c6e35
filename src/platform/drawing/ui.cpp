#include "platform/drawing/ui.h"

#include "platform/engine/registry.h"

namespace meridian {

Widget::Widget() { Registry<Widget>::add(this); }
Widget::~Widget() { Registry<Widget>::remove(this); }
const std::vector<Widget*>& Widget::all() { return Registry<Widget>::all(); }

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
