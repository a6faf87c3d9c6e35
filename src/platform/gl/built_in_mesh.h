#pragma once
// The shapes a Renderer names, as triangles in the object's own space: "Cube" (1 m
// a side), "Sphere" (1 m across), "Cylinder" (1 m across, 2 m high), "Quad" (1 m
// square in the x-y plane, facing -z), "Cone" (1 m across the base, 1 m high, tip
// up) and "Ring" (a flat band 1 m across, 0.2 m wide, 1 m high), all centred on the
// origin, y up.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

namespace meridian::gl {

struct MeshVertex {
  glm::vec3 position;
  glm::vec3 normal;
};

struct MeshData {
  std::vector<MeshVertex> vertices;
  std::vector<std::uint16_t> indices;
  // The radius of a sphere about the origin that holds the shape.
  float boundingRadius = 0.0f;
  // A closed surface, seen only from outside: its inner faces need not be drawn.
  bool closed = true;
};

enum class BuiltInMesh { Cube, Sphere, Cylinder, Quad, Cone, Ring };
inline constexpr std::array<BuiltInMesh, 6> kBuiltInMeshes = {BuiltInMesh::Cube,     BuiltInMesh::Sphere,
                                                              BuiltInMesh::Cylinder, BuiltInMesh::Quad,
                                                              BuiltInMesh::Cone,     BuiltInMesh::Ring};

// The shape of a mesh name, or none for a name that is not built in.
std::optional<BuiltInMesh> builtInMeshNamed(std::string_view name);
MeshData makeBuiltInMesh(BuiltInMesh mesh);

}  // namespace meridian::gl
