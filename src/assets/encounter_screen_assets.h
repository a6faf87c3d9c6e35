#pragma once
// Names of the encounter screen's objects, used by its builder, the tests and
// whoever drives the screen.

namespace meridian::assets {

// The heads-up display.
inline constexpr const char* kEncounterScreen = "EncounterScreen";
inline constexpr const char* kLowerEncounterPanel = "LowerEncounterPanel";
inline constexpr const char* kDebugGPSAccuracy = "DebugGPSAccuracy";
inline constexpr const char* kDebugTerrainLoading = "DebugTerrainLoading";
inline constexpr const char* kPlayerHP = "PlayerHP";
inline constexpr const char* kPlayerSP = "PlayerSP";
inline constexpr const char* kPlayerMP = "PlayerMP";
inline constexpr const char* kPlayerXP = "PlayerXP";
inline constexpr const char* kHPBar = "HPBar";
inline constexpr const char* kSPBar = "SPBar";
inline constexpr const char* kMPBar = "MPBar";
inline constexpr const char* kXPBar = "XPBar";
inline constexpr const char* kFactionNone = "FactionNone";
inline constexpr const char* kFactionRed = "FactionRed";
inline constexpr const char* kFactionYellow = "FactionYellow";
inline constexpr const char* kFactionBlue = "FactionBlue";
inline constexpr const char* kLevelUpButton = "LevelUpButton";
inline constexpr const char* kPinCameraButton = "PinCameraButton";

// The level-up screen, hidden until the level-up button opens it.
inline constexpr const char* kLevelUpScreen = "LevelUpScreen";
inline constexpr const char* kLevelUpPoints = "LevelUpPoints";
inline constexpr const char* kLevelUpApply = "LevelUpApply";
// Per attribute: its value and its spend and take-back buttons.
inline constexpr const char* kLevelUpStrength = "LevelUpStrength";
inline constexpr const char* kLevelUpAgility = "LevelUpAgility";
inline constexpr const char* kLevelUpMind = "LevelUpMind";
inline constexpr const char* kLevelUpVitality = "LevelUpVitality";
inline constexpr const char* kSpendSuffix = "Plus";
inline constexpr const char* kTakeBackSuffix = "Minus";

// The map kit's holder (it outlives the scene), its map view and the camera it controls.
inline constexpr const char* kMapSingletonHandler = "MapSingletonHandler";
inline constexpr const char* kMapView = "MapView";
inline constexpr const char* kMapRenderCamera = "MapRenderCamera";

}  // namespace meridian::assets
