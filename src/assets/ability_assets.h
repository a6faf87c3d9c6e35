#pragma once
// Names of the ability buttons on the encounter screen, used by its builder, the
// tests and whoever drives the screen.

namespace meridian::assets {

// "AbilityButton0" to "AbilityButton3"; each carries its cooldown, and its spinner
// is the child kAbilitySpinner.
inline constexpr const char* kAbilityButtonPrefix = "AbilityButton";
inline constexpr const char* kAbilitySpinner = "AbilitySpinner";

}  // namespace meridian::assets
