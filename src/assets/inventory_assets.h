#pragma once
// Names of the inventory's objects on the encounter screen, used by its builder, the
// tests and whoever drives the screen.

namespace meridian::assets {

// Opens the panel at the page last chosen, or closes it.
inline constexpr const char* kInventoryButton = "InventoryButton";
inline constexpr const char* kInventoryPanelController = "InventoryPanelController";
// The panel itself, hidden while closed; the slots are its children.
inline constexpr const char* kInventoryPanel = "InventoryPanel";
// "InventoryPage1" to "InventoryPage5".
inline constexpr const char* kInventoryPagePrefix = "InventoryPage";

}  // namespace meridian::assets
