#include "platform/terrain/terrain_collider.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <limits>

namespace meridian {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Where the ray enters the triangle (a, b, c) from its upper side, or none.
// Moeller and Trumbore's test, with a little slack at the edges so that a ray down
// a shared edge or vertex does not slip between two triangles.
std::optional<float> hitFromAbove(glm::vec3 o, glm::vec3 d, glm::vec3 a, glm::vec3 b, glm::vec3 c) {
  constexpr float kSlack = 1e-5f;
  glm::vec3 e1 = b - a, e2 = c - a;
  glm::vec3 normal = glm::cross(e1, e2);
  if (normal.y < 0.0f) normal = -normal;
  if (!(glm::dot(normal, d) < 0.0f)) return std::nullopt;  // parallel, or coming from below
  glm::vec3 p = glm::cross(d, e2);
  float det = glm::dot(e1, p);
  if (det == 0.0f) return std::nullopt;
  float inv = 1.0f / det;
  glm::vec3 s = o - a;
  float u = glm::dot(s, p) * inv;
  if (u < -kSlack || u > 1.0f + kSlack) return std::nullopt;
  glm::vec3 q = glm::cross(s, e1);
  float v = glm::dot(d, q) * inv;
  if (v < -kSlack || u + v > 1.0f + kSlack) return std::nullopt;
  float t = glm::dot(e2, q) * inv;
  if (t < 0.0f) return std::nullopt;
  return t;
}

}  // namespace

std::optional<float> TerrainCollider::intersectLocal(glm::vec3 origin, glm::vec3 direction) const {
  if (!terrainData) return std::nullopt;
  if (!(std::isfinite(origin.x) && std::isfinite(origin.y) && std::isfinite(origin.z))) return std::nullopt;
  const TerrainData& data = *terrainData;
  const int cells = data.heightmapResolution() - 1;
  const glm::vec2 cell = data.cellSize();
  const float top = data.size().y;
  // In grid units the cells are unit squares; heights stay in metres. The ray's
  // parameter is the same in both.
  const glm::vec3 o{origin.x / cell.x, origin.y, origin.z / cell.y};
  const glm::vec3 d{direction.x / cell.x, direction.y, direction.z / cell.y};

  float enter = 0.0f, exit = kInfinity;
  const auto last = static_cast<float>(cells);
  if (!clipSlab(o.x, d.x, 0.0f, last, enter, exit) || !clipSlab(o.z, d.z, 0.0f, last, enter, exit) ||
      !clipSlab(o.y, d.y, data.minHeight() * top, data.maxHeight() * top, enter, exit)) {
    return std::nullopt;
  }

  // Walk the cells under the ray in the order it crosses them; the first hit is the nearest.
  glm::vec3 start = o + enter * d;
  int c = std::clamp(static_cast<int>(std::floor(start.x)), 0, cells - 1);
  int r = std::clamp(static_cast<int>(std::floor(start.z)), 0, cells - 1);
  const int stepC = d.x > 0.0f ? 1 : -1, stepR = d.z > 0.0f ? 1 : -1;
  auto boundary = [](float from, float dir, int index, int step) {
    if (dir == 0.0f) return kInfinity;
    float edge = static_cast<float>(step > 0 ? index + 1 : index);
    return (edge - from) / dir;
  };
  float nextC = boundary(o.x, d.x, c, stepC), nextR = boundary(o.z, d.z, r, stepR);
  const float deltaC = d.x != 0.0f ? 1.0f / std::abs(d.x) : kInfinity;
  const float deltaR = d.z != 0.0f ? 1.0f / std::abs(d.z) : kInfinity;

  auto vertex = [&](int row, int column) {
    return glm::vec3(static_cast<float>(column), data.heightAt(row, column) * top, static_cast<float>(row));
  };
  while (true) {
    const glm::vec3 sw = vertex(r, c), se = vertex(r, c + 1), nw = vertex(r + 1, c), ne = vertex(r + 1, c + 1);
    std::optional<float> a = hitFromAbove(o, d, sw, se, ne);
    std::optional<float> b = hitFromAbove(o, d, sw, ne, nw);
    if (a || b) return std::min(a.value_or(kInfinity), b.value_or(kInfinity));
    const float leave = std::min(nextC, nextR);
    if (leave > exit) return std::nullopt;
    if (nextC < nextR) {
      c += stepC;
      nextC += deltaC;
    } else {
      r += stepR;
      nextR += deltaR;
    }
    if (c < 0 || c >= cells || r < 0 || r >= cells) return std::nullopt;
  }
}

std::optional<Collider::LocalBounds> TerrainCollider::localBounds() const {
  if (!terrainData) return std::nullopt;
  const glm::vec3 size = terrainData->size();
  return LocalBounds{{0.0f, terrainData->minHeight() * size.y, 0.0f},
                     {size.x, terrainData->maxHeight() * size.y, size.z}};
}

}  // namespace meridian
