// The entry screens' requests to the server: login, account creation, and choosing or
// making a character. Each is queued like every command and shows the busy indicator
// until the server answers.

#include "entry/busy_indicator.h"
#include "net/client_socket_thread.h"
#include "net/network_interface.h"
#include "platform/engine/log.h"

namespace meridian {

void NetworkInterface::tryLogin(const std::string& username, const std::string& password) {
  ClientSocketThread::SendEnQueue("LOGIN " + username + " " + passwordDigest(password));
  busy::show();
}

void NetworkInterface::tryAccountCreation(const std::string& username, const std::string& password,
                                          const std::string& email) {
  ClientSocketThread::SendEnQueue("ACCOUNTCREATION " + username + " " + passwordDigest(password) + " " + email);
  busy::show();
}

void NetworkInterface::trySelectCharacterLogin(const std::string& name) {
  ClientSocketThread::SendEnQueue("CHARSELECT\n" + name);
  busy::show();
}

void NetworkInterface::tryCharacterCreation(const std::string& character) {
  ClientSocketThread::SendEnQueue("CHARCREATENEW \n" + character);
  Log::info("new char message sent");
  busy::show();
}

}  // namespace meridian
