// The entry screens' requests to the server: login, account creation, and choosing or
// making a character. Each is queued like every command and shows the busy indicator
// until the server answers.

#include "entry/busy_indicator.h"
#include "net/client_socket_thread.h"
#include "net/network_interface.h"
#include "platform/engine/log.h"
#include "wire/message_forms.h"

namespace meridian {

void NetworkInterface::tryLogin(const std::string& username, const std::string& password) {
  ClientSocketThread::SendEnQueue(std::string(wire::keyword::kLogin) + " " + username + " " + passwordDigest(password));
  busy::show();
}

void NetworkInterface::tryAccountCreation(const std::string& username, const std::string& password,
                                          const std::string& email) {
  ClientSocketThread::SendEnQueue(std::string(wire::keyword::kAccountCreation) + " " + username + " " +
                                  passwordDigest(password) + " " + email);
  busy::show();
}

void NetworkInterface::trySelectCharacterLogin(const std::string& name) {
  ClientSocketThread::SendEnQueue(std::string(wire::keyword::kCharSelect) + "\n" + name);
  busy::show();
}

void NetworkInterface::tryCharacterCreation(const std::string& character) {
  ClientSocketThread::SendEnQueue(std::string(wire::keyword::kCharCreateNew) + " \n" + character);
  Log::info("new char message sent");
  busy::show();
}

}  // namespace meridian
