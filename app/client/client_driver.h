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
  // The server refused what the plan asks for, so waiting longer cannot help; the
  // reason says why in a person's words.
  bool gaveUp() const { return !giveUpReason_.empty(); }
  const std::string& giveUpReason() const { return giveUpReason_; }
  // A new account's name taken is no news: the plan then logs in with the same pair,
  // most likely this person's own account from an earlier run.
  bool expectsATakenName() const { return !plan_.createAccountEmail.empty() && !loginAfterCreation_; }

 private:
  void actInMainMenu();
  void actInCharacterSelection();
  // Shows the new-user panel, then fills its form and presses its button.
  void pressCreateAccount();
  // Presses the login button with the plan's user, or a remembered login.
  void pressLogin();
  // Looks at the server's answer to the last press of a main-menu button.
  void readRefusal();

  Plan plan_;
  std::ostream& notices_;
  std::string shownScene_;
  bool loginPressed_ = false;
  bool characterRequested_ = false;
  bool refusalReported_ = false;
  // The account already exists: log in with the same pair, as a person would.
  bool loginAfterCreation_ = false;
  std::string giveUpReason_;
};

}  // namespace meridian::app
