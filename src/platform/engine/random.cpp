#include "platform/engine/random.h"

#include <deque>
#include <random>

namespace meridian {
namespace {

struct RandomState {
  std::mt19937 engine{5489u};
  std::deque<float> scripted;
};

RandomState& randomState() {
  static RandomState s;
  return s;
}

}  // namespace

float Random::value() {
  RandomState& s = randomState();
  if (!s.scripted.empty()) {
    float v = s.scripted.front();
    s.scripted.pop_front();
    return v;
  }
  return static_cast<float>(s.engine() / static_cast<double>(std::mt19937::max()));
}

float Random::range(float min, float max) { return min + (max - min) * value(); }

int Random::range(int min, int maxExclusive) {
  if (maxExclusive <= min) return min;
  std::uniform_int_distribution<int> dist(min, maxExclusive - 1);
  return dist(randomState().engine);
}

void Random::seed(std::uint32_t seed) { randomState().engine.seed(seed); }

void Random::script(std::vector<float> values) {
  auto& q = randomState().scripted;
  q.insert(q.end(), values.begin(), values.end());
}

void Random::reset() { randomState() = RandomState{}; }

}  // namespace meridian
