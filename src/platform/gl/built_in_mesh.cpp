#include "platform/gl/built_in_mesh.h"

#include <cmath>
#include <glm/geometric.hpp>
#include <numbers>

namespace meridian::gl {
namespace {

// Round shapes are seen a few pixels tall from the map camera: few facets suffice,
// and a thousand markers must stay cheap to draw.
constexpr int kSlices = 12;
// Bands from pole to pole, 30 degrees each, like the 12 slices around.
constexpr int kStacks = 6;

class Builder {
 public:
  std::uint16_t vertex(glm::vec3 position, glm::vec3 normal) {
    mesh_.vertices.push_back({position, normal});
    return static_cast<std::uint16_t>(mesh_.vertices.size() - 1);
  }
  // Counter-clockwise seen from the side the normals point to.
  void triangle(std::uint16_t a, std::uint16_t b, std::uint16_t c) {
    mesh_.indices.insert(mesh_.indices.end(), {a, b, c});
  }
  void quad(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
    triangle(a, b, c);
    triangle(a, c, d);
  }
  // A flat disc at height y, radius r, facing up (+y) or down.
  void disc(float y, float r, bool up) {
    const glm::vec3 normal{0.0f, up ? 1.0f : -1.0f, 0.0f};
    const std::uint16_t centre = vertex({0.0f, y, 0.0f}, normal);
    const std::uint16_t first = ring(y, r, normal);
    for (int i = 0; i < kSlices; ++i) {
      auto a = static_cast<std::uint16_t>(first + i), b = static_cast<std::uint16_t>(first + i + 1);
      up ? triangle(centre, a, b) : triangle(centre, b, a);
    }
  }
  // A flat band between radii inner and outer at height y.
  void annulus(float y, float inner, float outer, bool up) {
    const glm::vec3 normal{0.0f, up ? 1.0f : -1.0f, 0.0f};
    const std::uint16_t in = ring(y, inner, normal), out = ring(y, outer, normal);
    for (int i = 0; i < kSlices; ++i) {
      auto i0 = static_cast<std::uint16_t>(in + i), i1 = static_cast<std::uint16_t>(in + i + 1);
      auto o0 = static_cast<std::uint16_t>(out + i), o1 = static_cast<std::uint16_t>(out + i + 1);
      up ? quad(i0, o0, o1, i1) : quad(i0, i1, o1, o0);
    }
  }
  // The side of a cylinder or cone from (y0, r0) up to (y1, r1); outward unless inward.
  void wall(float y0, float r0, float y1, float r1, bool inward = false) {
    const float slope = (r0 - r1) / (y1 - y0);
    const std::uint16_t first = static_cast<std::uint16_t>(mesh_.vertices.size());
    for (int i = 0; i <= kSlices; ++i) {
      const glm::vec3 d = around(i);
      glm::vec3 normal = glm::normalize(glm::vec3(d.x, slope, d.z));
      if (inward) normal = -normal;
      vertex({d.x * r0, y0, d.z * r0}, normal);
      vertex({d.x * r1, y1, d.z * r1}, normal);
    }
    for (int i = 0; i < kSlices; ++i) {
      auto b0 = static_cast<std::uint16_t>(first + 2 * i), t0 = static_cast<std::uint16_t>(b0 + 1);
      auto b1 = static_cast<std::uint16_t>(b0 + 2), t1 = static_cast<std::uint16_t>(b0 + 3);
      inward ? quad(b0, t0, t1, b1) : quad(b0, b1, t1, t0);
    }
  }
  std::size_t vertexCount() const { return mesh_.vertices.size(); }
  MeshData finish(float boundingRadius) {
    mesh_.boundingRadius = boundingRadius;
    return std::move(mesh_);
  }

 private:
  // Direction of slice i about the y axis, turning from +x towards -z (counter-clockwise seen from above).
  static glm::vec3 around(int i) {
    // Slice 3 of 12 gives 90 degrees, which is the direction (0, 0, -1).
    const float a = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(kSlices);
    return {std::cos(a), 0.0f, -std::sin(a)};
  }
  // Adds kSlices + 1 vertices with one shared normal, the last on top of the first, and returns
  // the index of the first.
  std::uint16_t ring(float y, float r, glm::vec3 normal) {
    const std::uint16_t first = static_cast<std::uint16_t>(mesh_.vertices.size());
    for (int i = 0; i <= kSlices; ++i) vertex(around(i) * r + glm::vec3(0.0f, y, 0.0f), normal);
    return first;
  }

  MeshData mesh_;
};

// Each face gets its own four vertices, 24 in all, because corners shared between faces would need
// three different normals.
MeshData cube() {
  Builder b;
  for (int axis = 0; axis < 3; ++axis) {
    for (float sign : {1.0f, -1.0f}) {
      glm::vec3 n(0.0f), u(0.0f), v(0.0f);
      n[axis] = sign;
      u[(axis + 1) % 3] = 0.5f;
      // The sign flips v along with n, so u cross v points outward on both faces of an axis and
      // the winding stays right.
      v[(axis + 2) % 3] = 0.5f * sign;
      const glm::vec3 c = n * 0.5f;
      b.quad(b.vertex(c - u - v, n), b.vertex(c + u - v, n), b.vertex(c + u + v, n), b.vertex(c - u + v, n));
    }
  }
  // Distance from the centre to a corner: the root of 3 × 0.5², about 0.87.
  return b.finish(std::sqrt(0.75f));
}

MeshData sphere() {
  Builder b;
  std::vector<std::uint16_t> rows;
  for (int s = 0; s <= kStacks; ++s) {
    const float polar = std::numbers::pi_v<float> * static_cast<float>(s) / static_cast<float>(kStacks);
    const float y = std::cos(polar), r = std::sin(polar);
    // Remembers where each row starts: 0, 13, 26 and so on.
    rows.push_back(static_cast<std::uint16_t>(b.vertexCount()));
    for (int i = 0; i <= kSlices; ++i) {
      const float a = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(kSlices);
      const glm::vec3 n{r * std::cos(a), y, -r * std::sin(a)};
      // On a sphere the unit direction is also the normal; half of it gives the position for
      // radius 0.5.
      b.vertex(n * 0.5f, n);
    }
  }
  for (int s = 0; s < kStacks; ++s) {
    for (int i = 0; i < kSlices; ++i) {
      auto top0 = static_cast<std::uint16_t>(rows[s] + i), top1 = static_cast<std::uint16_t>(top0 + 1);
      auto bottom0 = static_cast<std::uint16_t>(rows[s + 1] + i), bottom1 = static_cast<std::uint16_t>(bottom0 + 1);
      // At a pole all vertices of the row coincide, so one triangle of each slice would have no
      // area; these two tests leave it out.
      if (s > 0) b.triangle(top0, bottom0, top1);
      if (s < kStacks - 1) b.triangle(top1, bottom0, bottom1);
    }
  }
  return b.finish(0.5f);
}

MeshData quad() {
  Builder b;
  const glm::vec3 n{0.0f, 0.0f, -1.0f};
  // This corner order is counter-clockwise seen from -z, the side the normal points to.
  b.quad(b.vertex({-0.5f, -0.5f, 0.0f}, n), b.vertex({-0.5f, 0.5f, 0.0f}, n), b.vertex({0.5f, 0.5f, 0.0f}, n),
         b.vertex({0.5f, -0.5f, 0.0f}, n));
  MeshData mesh = b.finish(std::sqrt(0.5f));
  // Seen from both sides: a panel's bars and a quad the game turns away.
  mesh.closed = false;
  return mesh;
}

}  // namespace

// The match is exact and case-sensitive: "cube" yields nothing.
std::optional<BuiltInMesh> builtInMeshNamed(std::string_view name) {
  if (name == "Cube") return BuiltInMesh::Cube;
  if (name == "Sphere") return BuiltInMesh::Sphere;
  if (name == "Cylinder") return BuiltInMesh::Cylinder;
  if (name == "Quad") return BuiltInMesh::Quad;
  if (name == "Cone") return BuiltInMesh::Cone;
  if (name == "Ring") return BuiltInMesh::Ring;
  return std::nullopt;
}

MeshData makeBuiltInMesh(BuiltInMesh mesh) {
  switch (mesh) {
    case BuiltInMesh::Cube: return cube();
    case BuiltInMesh::Sphere: return sphere();
    case BuiltInMesh::Quad: return quad();
    case BuiltInMesh::Cylinder: {
      Builder b;
      // Two units tall with radius 0.5, so the rim lies at the root of 1² + 0.5², about 1.12. Wall
      // and caps have separate rim vertices, which keeps the edge sharp.
      b.wall(-1.0f, 0.5f, 1.0f, 0.5f);
      b.disc(1.0f, 0.5f, true);
      b.disc(-1.0f, 0.5f, false);
      return b.finish(std::sqrt(1.25f));
    }
    case BuiltInMesh::Cone: {
      Builder b;
      // The top radius of 0 puts all upper vertices at the tip, each with its own slice's normal.
      b.wall(-0.5f, 0.5f, 0.5f, 0.0f);
      b.disc(-0.5f, 0.5f, false);
      return b.finish(std::sqrt(0.5f));
    }
    case BuiltInMesh::Ring: {
      Builder b;
      b.wall(-0.5f, 0.5f, 0.5f, 0.5f);
      // The hole's wall faces the axis, hence the inward flag; the two bands below join it to the
      // outer wall.
      b.wall(-0.5f, 0.3f, 0.5f, 0.3f, true);
      b.annulus(0.5f, 0.3f, 0.5f, true);
      b.annulus(-0.5f, 0.3f, 0.5f, false);
      return b.finish(std::sqrt(0.5f));
    }
  }
  // A value without a case above gets a default MeshData.
  return {};
}

}  // namespace meridian::gl
