#pragma once
// The person at the keyboard: before each frame it looks at the client's scene and,
// when the moment has come, fills a form and presses its button once.

#include <ostream>
#include <string>

namespace meridian::app {

class ClientDriver {
 public:
  struct Plan {
    // Empty: log in with a remembered login, if there is one.
    std::string user;
    std::string password;
    // Not empty: create the account with this address instead of logging in; the
    // client logs in by itself once the server confirms it.
    std::string createAccountEmail;
    // Empty: leave the character selection alone.
    std::string character;
  };

  ClientDriver(Plan plan, std::ostream& notices);

  void act();

  // The login or account-creation button has been pressed.
  bool loginPressed() const { return loginPressed_; }
  bool characterRequested() const { return characterRequested_; }

 private:
  void actInMainMenu();
  void actInCharacterSelection();

  Plan plan_;
  std::ostream& notices_;
  std::string shownScene_;
  bool loginPressed_ = false;
  bool characterRequested_ = false;
  bool refusalReported_ = false;
};

}  // namespace meridian::app
