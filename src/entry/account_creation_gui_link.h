/*
 * Holds the input fields that the network code checks and reads for a new account, reached through
 * a pointer that is null until start has run.
 */
#pragma once
// The main menu's account-creation form.

#include "platform/component.h"
#include "platform/object_ref.h"
#include "platform/ui.h"

namespace meridian {

class AccountCreationGUILink : public Component {
 public:
  static AccountCreationGUILink* ACGUILSingleton;

  ComponentRef<InputField> fieldUserName;
  ComponentRef<InputField> fieldPassword;
  // Must equal fieldPassword, or both are marked red and nothing is sent.
  ComponentRef<InputField> fieldPassword2;
  ComponentRef<InputField> fieldEmail;
  ComponentRef<InputField> fieldEmail2;

  ~AccountCreationGUILink() override;

  static AccountCreationGUILink* getSingleton() { return ACGUILSingleton; }
  // The form's create button.
  void DoAccountCreationAttempt();

  static void resetClassState();

 protected:
  void start() override;
};

}  // namespace meridian
