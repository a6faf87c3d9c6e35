#pragma once
// The live particles of a particle effect, worked out afresh each frame from its
// elapsed time alone: particle i leaves the emitter at i / rate seconds (while the
// effect emits), flies a fixed direction of its own up and out at a steady speed,
// and fades over the second half of its lifetime. No state is kept between frames,
// so the same effect at the same time always shows the same particles.

#include <glm/vec3.hpp>
#include <vector>

#include "platform/engine/color.h"

namespace meridian {
class ParticleSystem;
}

namespace meridian::gl {

struct ParticlePoint {
  glm::vec3 position;
  float size;  // metres across
  Color color;
};

// At most this many particles of one effect are shown, the newest.
inline constexpr int kMaxParticlesPerEffect = 2000;
// Metres a second a particle flies.
inline constexpr float kParticleSpeed = 1.5f;

// Appends the effect's live particles, the emitter at the world point given.
void appendParticles(const ParticleSystem& effect, glm::vec3 emitter, std::vector<ParticlePoint>& out);

}  // namespace meridian::gl
