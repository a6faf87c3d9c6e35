#include "platform/ui.h"

#include <algorithm>

namespace meridian {
namespace {

std::vector<Widget*>& widgets() {
  static std::vector<Widget*> all;
  return all;
}

}  // namespace

Widget::Widget() { widgets().push_back(this); }

Widget::~Widget() { std::erase(widgets(), this); }

const std::vector<Widget*>& Widget::all() { return widgets(); }

bool Button::click() {
  if (!canBePressed()) return false;
  // Listeners may change the button (disable it, say); run a copy.
  std::vector<std::function<void()>> listeners = onClick;
  for (const auto& listener : listeners) listener();
  return true;
}

void Toggle::setIsOn(bool on) {
  if (on == isOn_) return;
  // Stored before the listeners run, so they read the new value and setting it again ends there.
  isOn_ = on;
  std::vector<std::function<void(bool)>> listeners = onValueChanged;
  for (const auto& listener : listeners) listener(on);
}

}  // namespace meridian
