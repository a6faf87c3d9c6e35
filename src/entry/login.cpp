// Login and account creation: the main menu's two forms, the remembered login and
// the server's answers to both.

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <filesystem>
#include <stdexcept>

#include "core/client_logic.h"
#include "entry/account_creation_gui_link.h"
#include "entry/busy_indicator.h"
#include "location/location_tracking.h"
#include "net/network_interface.h"
#include "platform/device/credential_store.h"
#include "platform/engine/application.h"
#include "platform/engine/log.h"
#include "wire/message_forms.h"
#include "wire/text.h"

namespace meridian {
namespace {

// The credential file of older versions: user name and password in clear. It is
// only ever read, then moved into the credential store and deleted.
constexpr const char* kLegacyLoginFile = "lastLogin.usr";

// Characters, not bytes, of a UTF-8 text.
std::size_t characterCount(const std::string& s) {
  std::size_t count = 0;
  for (unsigned char c : s) count += (c & 0xC0) != 0x80;
  return count;
}

void mark(const ComponentRef<InputField>& field) { field->textColor = Color::red(); }

struct CompiledPattern {
  pcre2_code* code = nullptr;
  CompiledPattern() {
    int error = 0;
    PCRE2_SIZE offset = 0;
    // UTF for the Unicode properties of the word class; $ also matches before a final line feed.
    code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(NetworkInterface::MatchEmailPattern), PCRE2_ZERO_TERMINATED,
                         PCRE2_UTF, &error, &offset, nullptr);
    if (!code) throw std::logic_error("the e-mail pattern does not compile");
  }
  ~CompiledPattern() { pcre2_code_free(code); }
};

AccountCreationGUILink& accountForm() {
  if (AccountCreationGUILink* form = AccountCreationGUILink::getSingleton()) return *form;
  throw MissingObjectError("the account-creation form is not in this scene");
}

}  // namespace

bool NetworkInterface::IsEmail(const std::optional<std::string>& email) {
  if (!email) return false;
  static const CompiledPattern pattern;
  pcre2_match_data* match = pcre2_match_data_create_from_pattern(pattern.code, nullptr);
  // Text that is not UTF-8 fails the match like any other text.
  int result =
      pcre2_match(pattern.code, reinterpret_cast<PCRE2_SPTR>(email->data()), email->size(), 0, 0, match, nullptr);
  pcre2_match_data_free(match);
  return result >= 0;
}

void NetworkInterface::loadRememberedCredential() {
  if (std::optional<StoredCredential> stored = CredentialStore::current().load()) {
    if (fieldLogin) fieldLogin->text = stored->userName;
    if (fieldPassword) fieldPassword->text = stored->password;
    hasPreviousLoginData = true;
    return;
  }
  std::optional<std::string> legacy = ClientLogic::readStringFromFile(kLegacyLoginFile);
  if (!legacy || characterCount(*legacy) <= 2) return;
  std::vector<std::string> lines = text::splitLines(*legacy);
  if (fieldLogin) fieldLogin->text = lines[0];
  if (lines.size() < 2) return;
  if (fieldPassword) fieldPassword->text = lines[1];
  hasPreviousLoginData = true;
  CredentialStore::current().save({lines[0], lines[1]});
  // The clear-text copy goes even when the store could not take it.
  std::filesystem::remove(ClientLogic::pathForDocumentsFile(kLegacyLoginFile));
}

void NetworkInterface::loginButtonAction() {
  if (!LocationTracking::locationEnabled) setStatusLine("Location service not enabled!");
  std::string usr = fieldLogin ? fieldLogin->text : "";
  std::string pas = fieldPassword ? fieldPassword->text : "";
  ClientLogic::setUsrNamePasWord(usr, pas);
  tryLogin(usr, pas);
  setStatusLine("Logging in...");
}

void NetworkInterface::accountCreationButtonAction() {
  if (!LocationTracking::locationEnabled) setStatusLine("Location service not enabled!");
  AccountCreationGUILink* form = AccountCreationGUILink::getSingleton();
  if (!form) return;
  const std::string& user = form->fieldUserName->text;
  const std::string& password = form->fieldPassword->text;
  const std::string& email = form->fieldEmail->text;
  if (characterCount(user) <= 1) {
    mark(form->fieldUserName);
    return;
  }
  if (password != form->fieldPassword2->text) {
    mark(form->fieldPassword);
    mark(form->fieldPassword2);
    return;
  }
  if (email != form->fieldEmail2->text) {
    mark(form->fieldEmail);
    mark(form->fieldEmail2);
    return;
  }
  if (characterCount(password) <= 5) {
    mark(form->fieldPassword);
    return;
  }
  if (!IsEmail(email)) {
    mark(form->fieldEmail);
    return;
  }
  busy::show();
  tryAccountCreation(user, password, email);
}

void ClientLogic::setUsrNamePasWord(const std::string& usr, const std::string& pas) {
  usrName = usr;
  pasWord = pas;
}

void ClientLogic::rememberLoginCredential() {
  if (usrName.empty()) {
    CredentialStore::current().remove();
  } else {
    CredentialStore::current().save({usrName, pasWord});
  }
}

// The login was refused. The busy indicator goes, as for the account form's refusals:
// the answer has come, and nothing more is on its way.
void ClientLogic::handleLoginFailed(const std::string& msg) {
  lastEntryRefusal = std::string(text::keyword(msg));
  ++entryRefusals;
  accountForm().fieldPassword->text.clear();
  busy::hide();
}

void ClientLogic::handleAccountFailUnknown(const std::string&) {
  lastEntryRefusal = wire::keyword::kAccountCreateFailWtf;
  ++entryRefusals;
  busy::hide();
  Log::info("handleAccountFailUnknown(String msg)");
  Application::stopActivityIndicator();
}

void ClientLogic::handleAccountFailInUse(const std::string&) {
  lastEntryRefusal = wire::keyword::kAccountCreateFailInUse;
  ++entryRefusals;
  busy::hide();
  Log::info("handleAccountFailInUse (String msg)");
  Application::stopActivityIndicator();
}

// The new account logs in at once with the form's pair; the remembered login is
// left to the login button's.
void ClientLogic::handleAccountCreateSuccess(const std::string&) {
  Application::stopActivityIndicator();
  AccountCreationGUILink& form = accountForm();
  NetworkInterface::tryLogin(form.fieldUserName->text, form.fieldPassword->text);
}

}  // namespace meridian
