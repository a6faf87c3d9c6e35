#pragma once
// What a person has typed into the main menu's forms (the login form, and the
// account form when its panel is open), carried into the next session's main menu
// when the connection is lost before the login, so that reconnecting does not throw
// it away.

#include <array>
#include <optional>
#include <string>

namespace meridian::app {

class TypedEntryForms {
 public:
  // The forms of the current scene; none outside the main menu.
  static std::optional<TypedEntryForms> capture();
  // Writes them into the current main menu's forms, opening the new-user panel first
  // when it was open; false while the forms are not there yet (call again next frame).
  bool restore() const;

 private:
  std::string loginUser_;
  std::string loginPassword_;
  bool accountPanelOpen_ = false;
  // User name, password twice, e-mail address twice.
  std::array<std::string, 5> account_;
};

}  // namespace meridian::app
