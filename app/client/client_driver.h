#pragma once
// The person at the keyboard: before each frame it looks at the client's scene and,
// when the moment has come, fills a form and presses its button once.

#include <ostream>
#include <string>

namespace meridian::app {

class ClientDriver {
 public:
  // An empty user leaves the login to a remembered one; an empty character
  // leaves the character selection alone.
  ClientDriver(std::string user, std::string password, std::string character, std::ostream& notices);

  void act();

  bool loginPressed() const { return loginPressed_; }
  bool characterRequested() const { return characterRequested_; }

 private:
  void actInMainMenu();
  void actInCharacterSelection();

  std::string user_;
  std::string password_;
  std::string character_;
  std::ostream& notices_;
  std::string shownScene_;
  bool loginPressed_ = false;
  bool characterRequested_ = false;
  bool refusalReported_ = false;
};

}  // namespace meridian::app
