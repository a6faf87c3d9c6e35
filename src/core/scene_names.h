#pragma once
// The names of the client's scenes, by which the hub's frame loop, the entry screens
// and the applications tell where the game is. In the assets' namespace with every
// name of what the scenes build (assets/client_assets.h), and here, below the assets,
// so that the hub can read them.

namespace meridian::assets {

inline constexpr const char* kMainMenu = "Mainmenu";
inline constexpr const char* kCharacterSelect = "Character_select";
inline constexpr const char* kEncounter = "encounter";

}  // namespace meridian::assets
