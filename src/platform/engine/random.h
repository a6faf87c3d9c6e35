#pragma once
// Random numbers for the components. Seeded, so a run can be repeated; tests can
// script the next values.

#include <cstdint>
#include <vector>

namespace meridian {

class Random {
 public:
  // Uniform in [0, 1], both ends included.
  static float value();
  // Uniform in [min, max].
  static float range(float min, float max);
  // Uniform integer in [min, maxExclusive); min when the range is empty.
  static int range(int min, int maxExclusive);
  static void seed(std::uint32_t seed);
  // The next calls to value() return these, in order, before the generator resumes.
  static void script(std::vector<float> values);

 private:
  friend class Engine;
  static void reset();
};

}  // namespace meridian
