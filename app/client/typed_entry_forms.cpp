#include "typed_entry_forms.h"

#include "assets/client_assets.h"
#include "platform/drawing/ui.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene_manager.h"

namespace meridian::app {
namespace {

constexpr std::array<const char*, 5> kAccountFields = {assets::kAccountUserName, assets::kAccountPassword,
                                                       assets::kAccountPassword2, assets::kAccountEmail,
                                                       assets::kAccountEmail2};

}  // namespace

std::optional<TypedEntryForms> TypedEntryForms::capture() {
  if (SceneManager::activeSceneName() != assets::kMainMenu) return std::nullopt;
  TypedEntryForms typed;
  if (auto* user = GameObject::findComponent<InputField>(assets::kLoginUserName)) typed.loginUser_ = user->text;
  if (auto* password = GameObject::findComponent<InputField>(assets::kLoginPassword)) {
    typed.loginPassword_ = password->text;
  }
  // The panel's fields can be found only while it is shown.
  typed.accountPanelOpen_ = static_cast<bool>(GameObject::find(assets::kNewUserPanel));
  for (std::size_t i = 0; typed.accountPanelOpen_ && i < kAccountFields.size(); ++i) {
    if (auto* field = GameObject::findComponent<InputField>(kAccountFields[i])) typed.account_[i] = field->text;
  }
  return typed;
}

bool TypedEntryForms::restore() const {
  if (SceneManager::activeSceneName() != assets::kMainMenu) return false;
  auto* user = GameObject::findComponent<InputField>(assets::kLoginUserName);
  auto* password = GameObject::findComponent<InputField>(assets::kLoginPassword);
  if (!user || !password) return false;
  user->text = loginUser_;
  password->text = loginPassword_;
  if (!accountPanelOpen_) return true;
  if (!GameObject::find(assets::kNewUserPanel)) {
    auto* show = GameObject::findComponent<Button>(assets::kNewUserButton);
    if (show) show->click();
    if (!GameObject::find(assets::kNewUserPanel)) return false;
  }
  for (std::size_t i = 0; i < kAccountFields.size(); ++i) {
    if (auto* field = GameObject::findComponent<InputField>(kAccountFields[i])) field->text = account_[i];
  }
  return true;
}

}  // namespace meridian::app
