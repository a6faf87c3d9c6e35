#pragma once
// User-interface widgets as components. Headless: they hold the state a renderer
// would draw, and the driver (a person's input, a test, the command line) acts on
// them the way a person would.

#include <functional>
#include <string>
#include <vector>

#include "platform/drawing/material.h"
#include "platform/engine/color.h"
#include "platform/engine/component.h"

namespace meridian {

// Base of the widgets below: a renderer backend finds them through all(), since it
// draws every live one and the engine keeps no list of objects by kind.
class Widget : public Component {
 public:
  Widget();
  ~Widget() override;
  // Every widget not yet deleted, in creation order (those of destroyed objects too,
  // until the engine removes them).
  static const std::vector<Widget*>& all();
};

// A text label.
class Text : public Widget {
 public:
  std::string text;
  Color color = Color::black();
  // Points.
  int fontSize = 14;
};

// A single-line text input field.
class InputField : public Widget {
 public:
  std::string text;
  Color textColor = Color::black();
  // Shown as dots; the text itself is kept as typed.
  bool isPassword = false;
  bool interactable = true;
};

// A button. Its click runs the listeners only while it can be pressed.
class Button : public Widget {
 public:
  bool interactable = true;
  std::vector<std::function<void()>> onClick;

  // Can a person press it now: enabled, interactable and on an active object.
  bool canBePressed() const { return interactable && isActiveAndEnabled(); }
  // A press: runs the listeners in order when the button can be pressed.
  // Returns whether it was pressed.
  bool click();
};

// An on/off switch with a value-changed event.
class Toggle : public Widget {
 public:
  bool interactable = true;
  std::vector<std::function<void(bool)>> onValueChanged;

  bool isOn() const { return isOn_; }
  // Sets the value; the listeners run when it changes.
  void setIsOn(bool on);
  // Sets the value without telling the listeners.
  void setIsOnWithoutNotify(bool on) { isOn_ = on; }

 private:
  bool isOn_ = false;
};

// A picture.
class Image : public Widget {
 public:
  Color color = Color::white();
  std::string sprite;
  Material material;
  // Drawn size in pixels; 0 leaves it to the sprite.
  float width = 0.0f;
  float height = 0.0f;
};

// A rectangle on the screen, in pixels from the bottom left, holding other widgets.
class Panel : public Widget {
 public:
  float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
  bool contains(float px, float py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

}  // namespace meridian
