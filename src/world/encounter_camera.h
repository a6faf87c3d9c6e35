#pragma once
// The camera of the game scene's input: taps are cast from it and markers turn to it.
// Its owner is the encounter input (combat/encounter_input_logic.*), which defines
// this, so that the world's components read it without depending on combat.

namespace meridian {

class Camera;

// None outside the game scene.
Camera* encounterCamera();

}  // namespace meridian
