#pragma once
// The main menu's account-creation form.

#include "platform/drawing/ui.h"
#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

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
