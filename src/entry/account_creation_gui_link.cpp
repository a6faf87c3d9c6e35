#include "entry/account_creation_gui_link.h"

#include "net/network_interface.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"

namespace meridian {

AccountCreationGUILink* AccountCreationGUILink::ACGUILSingleton = nullptr;

namespace {
[[maybe_unused]] const bool accountCreationGuiLinkResetRegistered =
    Engine::addResetHook([] { AccountCreationGUILink::resetClassState(); });
}

// The form goes with the main menu; nothing may reach it after that.
AccountCreationGUILink::~AccountCreationGUILink() {
  // Another form may have taken the pointer in its own start, and must keep it.
  if (ACGUILSingleton == this) ACGUILSingleton = nullptr;
}

void AccountCreationGUILink::resetClassState() { ACGUILSingleton = nullptr; }

void AccountCreationGUILink::start() { ACGUILSingleton = this; }

void AccountCreationGUILink::DoAccountCreationAttempt() {
  if (NetworkInterface* network = NetworkInterface::getSingleton()) {
    network->accountCreationButtonAction();
  } else {
    Log::error("Account creation needs the network, which has not started");
  }
}

}  // namespace meridian
