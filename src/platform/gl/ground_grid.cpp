/*
 * Takes each axis in turn, makes a line at every whole multiple of the spacing inside the square,
 * and sweeps along it to emit the stretches no hole covers. Every two points in lineEnds form one
 * segment. Both output vectors are cleared and refilled, so their capacity carries over between
 * calls.
 */
#include "platform/gl/ground_grid.h"

#include <algorithm>
#include <cmath>

namespace meridian::gl {
namespace {

// One line at `across` (x of a north-south line, or z of an east-west one) running
// from `from` to `to` along the other axis, minus the holes it crosses.
void cutLine(int axis, float across, float from, float to, const std::vector<GroundRect>& holes,
             std::vector<glm::vec2>& lineEnds, std::vector<glm::vec2>& covered) {
  const int along = 1 - axis;
  covered.clear();
  for (const GroundRect& hole : holes) {
    if (across >= hole.min[axis] && across <= hole.max[axis]) covered.push_back({hole.min[along], hole.max[along]});
  }
  // Sorted by start, overlapping holes merge in one sweep: a line from 0 to 100 with holes 20-50
  // and 40-60 leaves 0-20 and 60-100.
  std::sort(covered.begin(), covered.end(), [](glm::vec2 a, glm::vec2 b) { return a.x < b.x; });
  auto emit = [&](float a, float b) {
    if (b <= a) return;
    glm::vec2 p, q;
    p[axis] = q[axis] = across;
    p[along] = a;
    q[along] = b;
    lineEnds.push_back(p);
    lineEnds.push_back(q);
  };
  float at = from;
  for (glm::vec2 span : covered) {
    if (span.x > at) emit(at, std::min(span.x, to));
    at = std::max(at, span.y);
    if (at >= to) return;
  }
  emit(at, to);
}

}  // namespace

void buildGroundGrid(glm::vec2 centre, float halfExtent, float spacing, const std::vector<GroundRect>& holes,
                     std::vector<glm::vec2>& lineEnds, std::vector<glm::vec2>& scratch) {
  lineEnds.clear();
  if (!(spacing > 0.0f) || !(halfExtent > 0.0f) || !std::isfinite(centre.x) || !std::isfinite(centre.y)) return;
  for (int axis = 0; axis < 2; ++axis) {
    const int along = 1 - axis;
    // Centre 3, extent 25 and spacing 10 give k from -2 to 2, so lines at -20 to 20.
    const float first = std::ceil((centre[axis] - halfExtent) / spacing);
    const float last = std::floor((centre[axis] + halfExtent) / spacing);
    for (float k = first; k <= last; k += 1.0f) {
      cutLine(axis, k * spacing, centre[along] - halfExtent, centre[along] + halfExtent, holes, lineEnds, scratch);
    }
  }
}

}  // namespace meridian::gl
