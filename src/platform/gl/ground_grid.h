#pragma once
// The ground grid drawn where no terrain is: lines on the plane y = 0 around a
// centre, left out over the terrains' footprints.

#include <glm/vec2.hpp>
#include <vector>

namespace meridian::gl {

// A rectangle of the ground: x east, y north (the world's z).
struct GroundRect {
  glm::vec2 min;
  glm::vec2 max;
};

// Lines as pairs of end points (x, z) on the ground: spaced `spacing` apart on whole
// multiples of it, reaching halfExtent from the centre each way, cut where they cross
// a hole. `scratch` is working room kept between calls.
void buildGroundGrid(glm::vec2 centre, float halfExtent, float spacing, const std::vector<GroundRect>& holes,
                     std::vector<glm::vec2>& lineEnds, std::vector<glm::vec2>& scratch);

}  // namespace meridian::gl
