#pragma once
// The scenes the client expects by name, built in code (the prefabs of the game's
// areas join them here). The names of the objects a person (or the command-line
// driver, or a test) works with are here too.

#include "core/scene_names.h"

namespace meridian::assets {

// The scenes' names are in core/scene_names.h, low enough for the hub to read them.

// "Mainmenu": the title screen behind the forms, with its flickering background
// pictures and the control that closes the application.
inline constexpr const char* kTitleScreen = "TitleScreen";
inline constexpr const char* kCloseButton = "CloseButton";
// "Mainmenu": the login form of the network facade, and the control that shows the
// new-user panel.
inline constexpr const char* kLoginUserName = "LoginUserName";
inline constexpr const char* kLoginPassword = "LoginPassword";
inline constexpr const char* kLoginButton = "LoginButton";
inline constexpr const char* kConnectionStatus = "ConnectionStatus";
inline constexpr const char* kNewUserButton = "NewUserButton";
// "Mainmenu": the new-user panel, hidden when the menu starts, holds the
// account-creation form and the control that goes back to the login form. Its
// fields cannot be found or used until the panel is shown.
inline constexpr const char* kNewUserPanel = "NewUserPanel";
// The main menu's two forms: the login, and the account's (whose panel is kNewUserPanel).
inline constexpr const char* kLoginForm = "LoginForm";
inline constexpr const char* kAccountCreationForm = "AccountCreationForm";
inline constexpr const char* kNewUserBackButton = "NewUserBackButton";
inline constexpr const char* kAccountUserName = "AccountUserName";
inline constexpr const char* kAccountPassword = "AccountPassword";
inline constexpr const char* kAccountPassword2 = "AccountPassword2";
inline constexpr const char* kAccountEmail = "AccountEmail";
inline constexpr const char* kAccountEmail2 = "AccountEmail2";
inline constexpr const char* kCreateAccountButton = "CreateAccountButton";
// "Character_select".
inline constexpr const char* kCharacterName = "CharacterName";
inline constexpr const char* kCharacterSelectButton = "CharacterSelectButton";

// "encounter": the target marker above the current selection.
inline constexpr const char* kTargetIcon = "TargetIcon";

// Registers every scene above with the engine; call after Engine::reset().
void registerClientAssets();

}  // namespace meridian::assets
