#include "platform/gl/particle_points.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "platform/drawing/renderer.h"

namespace meridian::gl {
namespace {

// A well-mixed 32-bit hash (lowbias32), so that neighbouring indices fly apart.
std::uint32_t mix(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// Keeps the top 24 bits, which a float holds exactly, so the result stays below 1.
float unit(std::uint32_t bits) { return static_cast<float>(bits >> 8) * (1.0f / 16777216.0f); }

// Up, within 30 degrees of the vertical.
glm::vec3 direction(std::int64_t index) {
  const auto seed = static_cast<std::uint32_t>(index);
  const float turn = 2.0f * std::numbers::pi_v<float> * unit(mix(seed * 2U + 1U));
  // The square root spreads directions about evenly over the cone instead of crowding them around
  // the vertical.
  const float tilt = 0.5235988f * std::sqrt(unit(mix(seed * 2U + 2U)));
  return {std::sin(tilt) * std::cos(turn), std::cos(tilt), std::sin(tilt) * std::sin(turn)};
}

}  // namespace

void appendParticles(const ParticleSystem& effect, glm::vec3 emitter, std::vector<ParticlePoint>& out) {
  const float rate = effect.emissionRate, lifetime = effect.particleLifetime, elapsed = effect.elapsed();
  if (!effect.emissionEnabled || !(rate > 0.0f) || !(lifetime > 0.0f) || !(elapsed >= 0.0f) ||
      !std::isfinite(rate * lifetime) || !std::isfinite(elapsed)) {
    return;
  }
  // Emission times i / rate within [0, elapsed], and before the duration for an effect that does not loop.
  const double r = rate;
  auto last = static_cast<std::int64_t>(std::floor(static_cast<double>(elapsed) * r));
  if (!effect.loop) {
    if (!(effect.duration > 0.0f)) return;
    // The last index strictly before the duration: 2 s at 10 a second gives 19.
    last = std::min(last, static_cast<std::int64_t>(std::ceil(static_cast<double>(effect.duration) * r)) - 1);
  }
  // At 5 s with lifetime 2 and rate 10, first is 31: particle 30 has just expired.
  auto first = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor((elapsed - lifetime) * r)) + 1);
  first = std::max(first, last - kMaxParticlesPerEffect + 1);
  for (std::int64_t i = first; i <= last; ++i) {
    const float age = static_cast<float>(static_cast<double>(elapsed) - static_cast<double>(i) / r);
    if (age < 0.0f || age >= lifetime) continue;
    Color color = effect.startColor;
    // Full alpha until half the lifetime; at three quarters the factor is 0.5.
    color.a *= std::min(1.0f, 2.0f * (1.0f - age / lifetime));
    out.push_back({emitter + direction(i) * (kParticleSpeed * age), effect.startSize, color});
  }
}

}  // namespace meridian::gl
