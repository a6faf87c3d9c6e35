#pragma once
// The steps the movement smoothers share: the ground under an object, and one
// frame's walk towards the reported position.

#include <glm/vec3.hpp>

namespace meridian::movement {

// How far above an object the ground probe starts.
inline constexpr float kGroundRayStart = 10000.0f;
// Walking speed, metres per second.
inline constexpr float kWalkSpeed = 1.0f;

// The height of the ground under p: a ray straight down from 10000 above p, in the
// local frame where the terrain lies, and the hit that the query lists last;
// p.y when nothing is hit. Character markers are not ground.
float groundHeight(glm::vec3 p);

// One frame's position on the way from c to target: blend factor f (clamped to
// 0..1) picks a point between them, and the object walks towards it at the walking
// speed with its height set to the ground height h.
glm::vec3 stepTowards(glm::vec3 c, glm::vec3 target, float f, float h, float dt);

}  // namespace meridian::movement
