#include "platform/gl/scene_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/trigonometric.hpp>
#include <memory>
#include <optional>

#include "platform/drawing/camera.h"
#include "platform/drawing/render_settings.h"
#include "platform/drawing/renderer.h"
#include "platform/drawing/ui.h"
#include "platform/engine/game_object.h"
#include "platform/gl/built_in_mesh.h"
#include "platform/gl/ground_grid.h"
#include "platform/gl/particle_points.h"
#include "platform/gl/shader_program.h"
#include "platform/gl/terrain_mesh.h"
#include "platform/terrain/terrain.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

namespace meridian::gl {
namespace {

// --- shaders ---------------------------------------------------------------------

// Both sides of a surface are lit as the side seen: quads and rings are open, and a
// mirrored scale turns a mesh inside out.
constexpr const char* kLitFragment = R"(#version 330 core
uniform vec3 uLightDirection;
uniform vec3 uEye;
uniform float uAmbient;
uniform float uDirectional;
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
out vec4 fragColor;
void main() {
  vec3 n = normalize(vNormal);
  if (dot(n, uEye - vWorld) < 0.0) n = -n;
  float light = min(1.0, uAmbient + uDirectional * max(dot(n, uLightDirection), 0.0));
  fragColor = vec4(vColor.rgb * light, vColor.a);
}
)";

constexpr const char* kMeshVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aModel0;
layout(location = 3) in vec4 aModel1;
layout(location = 4) in vec4 aModel2;
layout(location = 5) in vec4 aModel3;
layout(location = 6) in vec3 aNormal0;
layout(location = 7) in vec3 aNormal1;
layout(location = 8) in vec3 aNormal2;
layout(location = 9) in vec4 aColor;
uniform mat4 uViewProjection;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
void main() {
  vec4 world = mat4(aModel0, aModel1, aModel2, aModel3) * vec4(aPosition, 1.0);
  vWorld = world.xyz;
  vNormal = mat3(aNormal0, aNormal1, aNormal2) * aNormal;
  vColor = aColor;
  gl_Position = uViewProjection * world;
}
)";

constexpr const char* kTerrainVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProjection;
uniform vec3 uOrigin;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
void main() {
  vWorld = aPosition + uOrigin;
  vNormal = aNormal;
  vColor = aColor;
  gl_Position = uViewProjection * vec4(vWorld, 1.0);
}
)";

constexpr const char* kFlatVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProjection;
out vec4 vColor;
void main() {
  vColor = aColor;
  gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

constexpr const char* kFlatFragment = R"(#version 330 core
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

// Points as round sprites, sized in metres at their distance.
constexpr const char* kPointVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in float aSize;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProjection;
uniform float uPixelsPerMetreAtOne;
out vec4 vColor;
void main() {
  vColor = aColor;
  gl_Position = uViewProjection * vec4(aPosition, 1.0);
  gl_PointSize = clamp(aSize * uPixelsPerMetreAtOne / max(gl_Position.w, 0.001), 1.0, 128.0);
}
)";

constexpr const char* kPointFragment = R"(#version 330 core
in vec4 vColor;
out vec4 fragColor;
void main() {
  vec2 d = gl_PointCoord - vec2(0.5);
  if (dot(d, d) > 0.25) discard;
  fragColor = vColor;
}
)";

// Towards the sun: high in the south-east, so that the sides the map camera sees
// (it looks north by default) catch some of it.
const glm::vec3 kLightDirection = glm::normalize(glm::vec3(0.4f, 1.0f, -0.6f));

// The grid reaches this far from the point the camera looks at, at most.
constexpr float kGridReach = 2000.0f;
constexpr float kGridSpacing = 10.0f;
constexpr float kMaxGridLinesEachWay = 100.0f;
// Eyes nearer the ground's plane than this see it edge-on.
constexpr float kEdgeOnHeight = 1e-3f;
// How far, in its own heights, a label's text may reach beside its centre.
constexpr float kLabelReachInHeights = 10.0f;

// --- GL objects ----------------------------------------------------------------------

struct GlBuffer {
  GLuint name = 0;
  std::size_t capacity = 0;  // bytes
  GlBuffer() { glGenBuffers(1, &name); }
  ~GlBuffer() { glDeleteBuffers(1, &name); }
  GlBuffer(const GlBuffer&) = delete;
  GlBuffer& operator=(const GlBuffer&) = delete;

  // Replaces the contents with bytes that change every frame. The store grows
  // only, and is orphaned each time so that a frame never waits for the last one.
  void stream(GLenum target, const void* data, std::size_t bytes) {
    glBindBuffer(target, name);
    if (bytes > capacity) capacity = std::max(bytes, capacity + capacity / 2);
    glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
    if (bytes > 0) glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
  }
  void upload(GLenum target, const void* data, std::size_t bytes) {
    glBindBuffer(target, name);
    glBufferData(target, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
    capacity = bytes;
  }
};

struct GlVertexArray {
  GLuint name = 0;
  GlVertexArray() { glGenVertexArrays(1, &name); }
  ~GlVertexArray() { glDeleteVertexArrays(1, &name); }
  GlVertexArray(const GlVertexArray&) = delete;
  GlVertexArray& operator=(const GlVertexArray&) = delete;
};

void floatAttribute(GLuint location, int components, std::size_t stride, std::size_t offset, GLuint divisor = 0) {
  glEnableVertexAttribArray(location);
  glVertexAttribPointer(location, components, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride),
                        // OpenGL takes a buffer offset as a pointer.
                        reinterpret_cast<const void*>(offset));  // NOLINT(performance-no-int-to-ptr)
  glVertexAttribDivisor(location, divisor);
}

// --- what is drawn -------------------------------------------------------------------

// One renderer: its world matrix, the matrix for its normals and its colour.
struct Instance {
  float model[16];
  float normal[9];
  float color[4];
};

struct ColoredVertex {
  glm::vec3 position;
  glm::vec4 color;
};

struct PointVertex {
  glm::vec3 position;
  float size;
  glm::vec4 color;
};

// One built-in shape on the GPU, with the renderers that show it this frame.
struct MeshBatch {
  GlVertexArray vertexArray;
  GlBuffer vertices, indices, instances;
  GLsizei indexCount = 0;
  float boundingRadius = 0.0f;
  bool closed = true;
  // Drawn in this order from one upload: opaque, opaque turned inside out by a
  // mirroring scale (their faces wind the other way), then translucent.
  std::vector<Instance> opaque, mirrored, translucent;

  explicit MeshBatch(const MeshData& mesh) : indexCount(static_cast<GLsizei>(mesh.indices.size())) {
    boundingRadius = mesh.boundingRadius;
    closed = mesh.closed;
    glBindVertexArray(vertexArray.name);
    vertices.upload(GL_ARRAY_BUFFER, mesh.vertices.data(), mesh.vertices.size() * sizeof(MeshVertex));
    floatAttribute(0, 3, sizeof(MeshVertex), offsetof(MeshVertex, position));
    floatAttribute(1, 3, sizeof(MeshVertex), offsetof(MeshVertex, normal));
    indices.upload(GL_ELEMENT_ARRAY_BUFFER, mesh.indices.data(), mesh.indices.size() * sizeof(std::uint16_t));
    glBindBuffer(GL_ARRAY_BUFFER, instances.name);
    pointInstancesAt(0);
    glBindVertexArray(0);
  }

  // GL 3.3 has no base instance: a later range of the instance buffer is reached by
  // pointing the attributes at it.
  void pointInstancesAt(std::size_t first) const {
    const std::size_t base = first * sizeof(Instance);
    for (GLuint column = 0; column < 4; ++column) {
      floatAttribute(2 + column, 4, sizeof(Instance), base + offsetof(Instance, model) + column * 4 * sizeof(float), 1);
    }
    for (GLuint column = 0; column < 3; ++column) {
      floatAttribute(6 + column, 3, sizeof(Instance), base + offsetof(Instance, normal) + column * 3 * sizeof(float),
                     1);
    }
    floatAttribute(9, 4, sizeof(Instance), base + offsetof(Instance, color), 1);
  }
};

// A terrain's mesh on the GPU, kept while the terrain is drawn and its data unchanged.
struct TerrainMesh {
  const Terrain* terrain = nullptr;
  std::weak_ptr<TerrainData> data;
  std::uint64_t revision = 0;
  GlVertexArray vertexArray;
  GlBuffer vertices, indices;
  GLsizei indexCount = 0;
  bool seen = false;
};

// The camera's view, projected exactly as Camera::worldToScreenPoint does.
struct View {
  glm::vec3 eye{0.0f}, forward{0.0f, 0.0f, 1.0f}, right{1.0f, 0.0f, 0.0f}, up{0.0f, 1.0f, 0.0f};
  float tanHalf = 1.0f, aspect = 1.0f, nearClip = 0.3f, farClip = 1000.0f;
  float width = 1.0f, height = 1.0f;
  glm::mat4 viewProjection{1.0f};
  std::array<glm::vec4, 6> planes{};

  View(const Camera& camera, int w, int h) {
    const Transform& t = camera.transform();
    eye = t.position();
    forward = t.forward();
    right = t.right();
    up = t.up();
    width = static_cast<float>(w);
    height = static_cast<float>(h);
    // A field of view of nothing or all round has no projection: held just inside.
    tanHalf = std::tan(glm::radians(std::clamp(camera.fieldOfView, 0.01f, 179.0f)) * 0.5f);
    aspect = width / height;
    nearClip = camera.nearClip > 0.0f ? camera.nearClip : 0.01f;
    farClip = camera.farClip > nearClip ? camera.farClip : nearClip * 2.0f;
    glm::mat4 viewMatrix(1.0f);
    for (int c = 0; c < 3; ++c) {
      viewMatrix[c][0] = right[c];
      viewMatrix[c][1] = up[c];
      viewMatrix[c][2] = forward[c];
    }
    viewMatrix[3] = glm::vec4(-glm::dot(right, eye), -glm::dot(up, eye), -glm::dot(forward, eye), 1.0f);
    // Depth along the forward axis is the clip w: x and y divide by it as the
    // camera's own projection does.
    glm::mat4 projection(0.0f);
    projection[0][0] = 1.0f / (tanHalf * aspect);
    projection[1][1] = 1.0f / tanHalf;
    projection[2][2] = (farClip + nearClip) / (farClip - nearClip);
    projection[2][3] = 1.0f;
    projection[3][2] = -2.0f * farClip * nearClip / (farClip - nearClip);
    viewProjection = projection * viewMatrix;
    const glm::mat4 m = glm::transpose(viewProjection);  // rows as columns
    planes = {m[3] + m[0], m[3] - m[0], m[3] + m[1], m[3] - m[1], m[3] + m[2], m[3] - m[2]};
    for (glm::vec4& p : planes) p /= glm::length(glm::vec3(p));
  }

  bool sphereVisible(glm::vec3 centre, float radius) const {
    for (const glm::vec4& p : planes) {
      if (glm::dot(glm::vec3(p), centre) + p.w < -radius) return false;
    }
    return true;
  }
  // An axis-aligned box by its centre and half sizes.
  bool boxVisible(glm::vec3 centre, glm::vec3 half) const {
    for (const glm::vec4& p : planes) {
      const glm::vec3 n(p);
      if (glm::dot(n, centre) + p.w < -glm::dot(half, glm::abs(n))) return false;
    }
    return true;
  }

  // Pixels from the top left, and the depth in front of the camera.
  glm::vec3 toScreenTopDown(glm::vec3 world) const {
    const glm::vec3 v = world - eye;
    const float depth = glm::dot(v, forward);
    const float ndcX = glm::dot(v, right) / (depth * tanHalf * aspect);
    const float ndcY = glm::dot(v, up) / (depth * tanHalf);
    return {(ndcX + 1.0f) * 0.5f * width, height - (ndcY + 1.0f) * 0.5f * height, depth};
  }
};

glm::vec4 rgba(Color c) { return {c.r, c.g, c.b, c.a}; }

struct LabelCandidate {
  std::size_t order;  // found, for equal depths
  float depth;
  glm::vec2 position;
  const std::string* text;
  Color color;
  float pixelHeight;
};

bool hierarchyHasRenderer(const Transform& t) {
  if (t.gameObject().getComponent<Renderer>()) return true;
  for (const Transform* child : t.children()) {
    if (hierarchyHasRenderer(*child)) return true;
  }
  return false;
}

// A program of the lit fragment shader and the places of its uniforms, looked up once.
struct LitProgram {
  ShaderProgram program;
  GLint viewProjection, lightDirection, eye, ambient, directional;

  LitProgram(const char* name, const char* vertexSource)
      : program(name, vertexSource, kLitFragment),
        viewProjection(program.uniform("uViewProjection")),
        lightDirection(program.uniform("uLightDirection")),
        eye(program.uniform("uEye")),
        ambient(program.uniform("uAmbient")),
        directional(program.uniform("uDirectional")) {}

  void use(const View& view) const {
    program.use();
    glUniformMatrix4fv(viewProjection, 1, GL_FALSE, glm::value_ptr(view.viewProjection));
    glUniform3fv(lightDirection, 1, glm::value_ptr(kLightDirection));
    glUniform3fv(eye, 1, glm::value_ptr(view.eye));
    glUniform1f(ambient, SceneRenderer::kAmbientLight * std::max(0.0f, RenderSettings::ambientIntensity()));
    glUniform1f(directional, SceneRenderer::kDirectionalLight);
  }
};

}  // namespace

struct SceneRenderer::State {
  LitProgram meshProgram{"mesh", kMeshVertex};
  LitProgram terrainProgram{"terrain", kTerrainVertex};
  GLint terrainOrigin = terrainProgram.program.uniform("uOrigin");
  ShaderProgram flatProgram{"line", kFlatVertex, kFlatFragment};
  GLint flatViewProjection = flatProgram.uniform("uViewProjection");
  ShaderProgram pointProgram{"particle", kPointVertex, kPointFragment};
  GLint pointViewProjection = pointProgram.uniform("uViewProjection");
  GLint pointPixelsPerMetre = pointProgram.uniform("uPixelsPerMetreAtOne");
  std::vector<std::unique_ptr<MeshBatch>> meshes;
  std::vector<std::unique_ptr<TerrainMesh>> terrains;
  GlVertexArray flatArray, pointArray;
  GlBuffer flatVertices, pointVertices;

  // Working room kept from frame to frame, so that a steady scene allocates nothing.
  std::vector<TerrainVertex> terrainVertices;
  std::vector<std::uint32_t> terrainIndices;
  std::vector<GroundRect> footprints;
  std::vector<glm::vec2> gridEnds, gridScratch;
  std::vector<ColoredVertex> flat;
  std::vector<ParticlePoint> particles;
  std::vector<PointVertex> points;
  std::vector<Transform*> drawnRoots;
  std::vector<LabelCandidate> candidates;
  std::vector<SceneLabel> labels;
  SceneStats stats;

  State() {
    for (BuiltInMesh mesh : kBuiltInMeshes) meshes.push_back(std::make_unique<MeshBatch>(makeBuiltInMesh(mesh)));
    glBindVertexArray(flatArray.name);
    glBindBuffer(GL_ARRAY_BUFFER, flatVertices.name);
    floatAttribute(0, 3, sizeof(ColoredVertex), offsetof(ColoredVertex, position));
    floatAttribute(1, 4, sizeof(ColoredVertex), offsetof(ColoredVertex, color));
    glBindVertexArray(pointArray.name);
    glBindBuffer(GL_ARRAY_BUFFER, pointVertices.name);
    floatAttribute(0, 3, sizeof(PointVertex), offsetof(PointVertex, position));
    floatAttribute(1, 1, sizeof(PointVertex), offsetof(PointVertex, size));
    floatAttribute(2, 4, sizeof(PointVertex), offsetof(PointVertex, color));
    glBindVertexArray(0);
  }

  void gatherRenderers(const View& view);
  void drawOpaqueMeshes(const View& view);
  void drawTranslucentMeshes(const View& view);
  void drawInstances(MeshBatch& mesh, std::size_t first, std::size_t count);
  void drawTerrains(const View& view);
  void gatherGridAndLines(const View& view);
  void drawFlat(const View& view);
  void drawParticles(const View& view);
  void gatherLabels(const View& view);
  void addLabel(const View& view, const Transform& at, const std::string& text, Color color, float worldHeight);
};

SceneRenderer::SceneRenderer() : state_(std::make_unique<State>()) {}
SceneRenderer::~SceneRenderer() = default;

const std::vector<SceneLabel>& SceneRenderer::labels() const { return state_->labels; }
const SceneStats& SceneRenderer::stats() const { return state_->stats; }

bool SceneRenderer::isSceneText(const GameObject& object) {
  return hierarchyHasRenderer(const_cast<Transform&>(object.transform()).root());
}

void SceneRenderer::draw(int width, int height) {
  State& s = *state_;
  const int builds = s.stats.terrainMeshBuilds;
  s.stats = SceneStats{};
  s.stats.terrainMeshBuilds = builds;
  if (width < 1 || height < 1) {
    s.labels.clear();
    return;
  }

  // Whatever the 2D layer left set, the scene starts from its own state.
  glViewport(0, 0, width, height);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glClearColor(kBackground.r, kBackground.g, kBackground.b, kBackground.a);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  Camera* camera = Camera::main();
  if (!camera) {
    s.labels.clear();
    return;
  }
  const View view(*camera, width, height);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);

  s.gatherRenderers(view);
  s.drawOpaqueMeshes(view);
  s.drawTerrains(view);
  s.gatherGridAndLines(view);

  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  s.drawFlat(view);
  glDepthMask(GL_FALSE);
  s.drawTranslucentMeshes(view);
  s.drawParticles(view);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
  glUseProgram(0);

  s.gatherLabels(view);
}

void SceneRenderer::State::gatherRenderers(const View& view) {
  for (auto& mesh : meshes) {
    mesh->opaque.clear();
    mesh->mirrored.clear();
    mesh->translucent.clear();
  }
  drawnRoots.clear();
  for (Renderer* renderer : Renderer::all()) {
    GameObject& object = renderer->gameObject();
    if (object.isDestroyed()) continue;
    // Renderers come in creation order, a marker's parts together: most share the last root.
    Transform& root = object.transform().root();
    if (drawnRoots.empty() || drawnRoots.back() != &root) drawnRoots.push_back(&root);
    if (!renderer->isActiveAndEnabled()) continue;
    const std::optional<BuiltInMesh> shape = builtInMeshNamed(renderer->mesh);
    if (!shape) continue;
    const Material& material = renderer->material;
    if (!(material.color.a > 0.0f)) continue;
    glm::mat4 model = object.transform().localToWorldMatrix();
    if (material.hasFloat("_Fill")) {
      // A meter: the part filled, from its left (-x) edge.
      const float fill = std::clamp(material.getFloat("_Fill"), 0.0f, 1.0f);
      if (!(fill > 0.0f)) continue;
      model = model * glm::translate(glm::mat4(1.0f), {(fill - 1.0f) * 0.5f, 0.0f, 0.0f}) *
              glm::scale(glm::mat4(1.0f), {fill, 1.0f, 1.0f});
    }
    const glm::mat3 linear(model);
    const float determinant = glm::determinant(linear);
    // A part scaled flat to nothing (an empty marker bar) shows nothing.
    if (!(std::abs(determinant) > 1e-12f)) continue;
    MeshBatch& batch = *meshes[static_cast<std::size_t>(*shape)];
    const float scale = std::max({glm::length(linear[0]), glm::length(linear[1]), glm::length(linear[2])});
    if (!view.sphereVisible(glm::vec3(model[3]), batch.boundingRadius * scale)) continue;
    Instance instance;
    std::copy_n(glm::value_ptr(model), 16, instance.model);
    const glm::mat3 normal = glm::inverseTranspose(linear);
    std::copy_n(glm::value_ptr(normal), 9, instance.normal);
    const Color c = material.color;
    instance.color[0] = c.r;
    instance.color[1] = c.g;
    instance.color[2] = c.b;
    instance.color[3] = c.a;
    if (c.a < 1.0f) {
      batch.translucent.push_back(instance);
    } else {
      (determinant < 0.0f && batch.closed ? batch.mirrored : batch.opaque).push_back(instance);
    }
    ++stats.meshInstances;
  }
  // The kinds of a batch share one upload, in their drawing order.
  for (auto& mesh : meshes) {
    const std::size_t opaque = mesh->opaque.size();
    const std::size_t n = opaque + mesh->mirrored.size() + mesh->translucent.size();
    if (n == 0) continue;
    mesh->opaque.insert(mesh->opaque.end(), mesh->mirrored.begin(), mesh->mirrored.end());
    mesh->opaque.insert(mesh->opaque.end(), mesh->translucent.begin(), mesh->translucent.end());
    mesh->instances.stream(GL_ARRAY_BUFFER, mesh->opaque.data(), n * sizeof(Instance));
    mesh->opaque.resize(opaque);
  }
}

void SceneRenderer::State::drawInstances(MeshBatch& mesh, std::size_t first, std::size_t count) {
  if (count == 0) return;
  glBindVertexArray(mesh.vertexArray.name);
  if (first > 0) {
    glBindBuffer(GL_ARRAY_BUFFER, mesh.instances.name);
    mesh.pointInstancesAt(first);
  }
  glDrawElementsInstanced(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_SHORT, nullptr, static_cast<GLsizei>(count));
  if (first > 0) mesh.pointInstancesAt(0);
  ++stats.drawCalls;
}

void SceneRenderer::State::drawOpaqueMeshes(const View& view) {
  meshProgram.use(view);
  // The inner faces of closed shapes are left out: outer faces wind clockwise on the
  // screen under this projection (x right, y up, depth forward).
  glCullFace(GL_BACK);
  for (auto& mesh : meshes) {
    if (mesh->closed) glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    drawInstances(*mesh, 0, mesh->opaque.size());
    glFrontFace(GL_CCW);
    drawInstances(*mesh, mesh->opaque.size(), mesh->mirrored.size());
    glDisable(GL_CULL_FACE);
  }
  glFrontFace(GL_CCW);
}

void SceneRenderer::State::drawTranslucentMeshes(const View& view) {
  meshProgram.use(view);
  for (auto& mesh : meshes) drawInstances(*mesh, mesh->opaque.size() + mesh->mirrored.size(), mesh->translucent.size());
}

void SceneRenderer::State::drawTerrains(const View& view) {
  for (auto& mesh : terrains) mesh->seen = false;
  footprints.clear();
  bool programReady = false;
  for (Terrain* terrain : Terrain::all()) {
    if (terrain->gameObject().isDestroyed() || !terrain->isActiveAndEnabled() || !terrain->terrainData) continue;
    const TerrainData& data = *terrain->terrainData;
    const glm::vec3 origin = terrain->transform().position();
    const glm::vec3 size = data.size();
    footprints.push_back({{origin.x, origin.z}, {origin.x + size.x, origin.z + size.z}});

    auto found = std::find_if(terrains.begin(), terrains.end(), [&](const auto& m) { return m->terrain == terrain; });
    if (found == terrains.end()) {
      terrains.push_back(std::make_unique<TerrainMesh>());
      found = terrains.end() - 1;
      (*found)->terrain = terrain;
    }
    TerrainMesh& mesh = **found;
    mesh.seen = true;
    // Rebuilt when the data changed, or when another terrain now stands where a freed one was.
    if (mesh.indexCount == 0 || mesh.data.lock() != terrain->terrainData || mesh.revision != data.revision()) {
      buildTerrainMesh(data, kTerrainLayerColors, terrainVertices, terrainIndices);
      glBindVertexArray(mesh.vertexArray.name);
      mesh.vertices.upload(GL_ARRAY_BUFFER, terrainVertices.data(), terrainVertices.size() * sizeof(TerrainVertex));
      floatAttribute(0, 3, sizeof(TerrainVertex), offsetof(TerrainVertex, position));
      floatAttribute(1, 3, sizeof(TerrainVertex), offsetof(TerrainVertex, normal));
      floatAttribute(2, 4, sizeof(TerrainVertex), offsetof(TerrainVertex, color));
      mesh.indices.upload(GL_ELEMENT_ARRAY_BUFFER, terrainIndices.data(),
                          terrainIndices.size() * sizeof(std::uint32_t));
      mesh.indexCount = static_cast<GLsizei>(terrainIndices.size());
      mesh.data = terrain->terrainData;
      mesh.revision = data.revision();
      ++stats.terrainMeshBuilds;
    }
    // The box of the ground as it stands, not of the terrain's full height.
    const glm::vec3 low(0.0f, data.minHeight() * size.y, 0.0f), high(size.x, data.maxHeight() * size.y, size.z);
    if (!view.boxVisible(origin + (low + high) * 0.5f, (high - low) * 0.5f)) continue;
    if (!programReady) {
      terrainProgram.use(view);
      programReady = true;
    }
    glUniform3fv(terrainOrigin, 1, glm::value_ptr(origin));
    glBindVertexArray(mesh.vertexArray.name);
    glDrawElements(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT, nullptr);
    ++stats.terrains;
    ++stats.drawCalls;
  }
  // The GPU copies of terrains that went (unloaded chunks) go with them.
  std::erase_if(terrains, [](const auto& m) { return !m->seen; });
}

void SceneRenderer::State::gatherGridAndLines(const View& view) {
  flat.clear();
  // The grid lies around the point of the ground the camera looks at, or under it.
  glm::vec3 focus = view.eye;
  if (view.forward.y < -1e-3f) {
    const float t = std::min(-view.eye.y / view.forward.y, view.farClip);
    if (t > 0.0f) focus = view.eye + view.forward * t;
  }
  const float reach = std::min(view.farClip, kGridReach);
  float spacing = kGridSpacing;
  while (reach / spacing > kMaxGridLinesEachWay) spacing *= 2.0f;
  // An eye in the ground's plane (a scene without a world, its camera at the origin)
  // sees the grid edge-on: one stray line across the screen, which shows nothing.
  if (std::abs(view.eye.y) < kEdgeOnHeight) {
    gridEnds.clear();
  } else {
    buildGroundGrid({focus.x, focus.z}, reach, spacing, footprints, gridEnds, gridScratch);
  }
  const glm::vec4 gridColor = rgba(kGridColor);
  for (glm::vec2 end : gridEnds) flat.push_back({{end.x, 0.0f, end.y}, gridColor});
  stats.gridLines = static_cast<int>(gridEnds.size() / 2);

  // Line renderers as flat bands turned to face the camera along their length.
  for (LineRenderer* line : LineRenderer::all()) {
    if (line->gameObject().isDestroyed() || !line->isActiveAndEnabled()) continue;
    const glm::vec3 along = line->end - line->start;
    if (!(glm::length(along) > 1e-6f)) continue;
    auto side = [&](glm::vec3 at, float width) {
      const glm::vec3 across = glm::cross(along, view.eye - at);
      const float length = glm::length(across);
      return length > 1e-9f ? across * (0.5f * width / length) : glm::vec3(0.0f);
    };
    const glm::vec3 a = side(line->start, line->startWidth), b = side(line->end, line->endWidth);
    const glm::vec4 color = rgba(line->material.color);
    const ColoredVertex v0{line->start - a, color}, v1{line->start + a, color}, v2{line->end + b, color},
        v3{line->end - b, color};
    flat.insert(flat.end(), {v0, v1, v2, v0, v2, v3});
    ++stats.lines;
  }
}

void SceneRenderer::State::drawFlat(const View& view) {
  if (flat.empty()) return;
  flatProgram.use();
  glUniformMatrix4fv(flatViewProjection, 1, GL_FALSE, glm::value_ptr(view.viewProjection));
  glBindVertexArray(flatArray.name);
  flatVertices.stream(GL_ARRAY_BUFFER, flat.data(), flat.size() * sizeof(ColoredVertex));
  const auto gridVertices = static_cast<GLsizei>(gridEnds.size());
  if (gridVertices > 0) {
    glDrawArrays(GL_LINES, 0, gridVertices);
    ++stats.drawCalls;
  }
  const auto bandVertices = static_cast<GLsizei>(flat.size()) - gridVertices;
  if (bandVertices > 0) {
    glDrawArrays(GL_TRIANGLES, gridVertices, bandVertices);
    ++stats.drawCalls;
  }
}

void SceneRenderer::State::drawParticles(const View& view) {
  particles.clear();
  for (ParticleSystem* effect : ParticleSystem::all()) {
    if (effect->gameObject().isDestroyed() || !effect->isActiveAndEnabled()) continue;
    appendParticles(*effect, effect->transform().position(), particles);
  }
  stats.particles = static_cast<int>(particles.size());
  if (particles.empty()) return;
  points.clear();
  for (const ParticlePoint& p : particles) points.push_back({p.position, p.size, rgba(p.color)});
  pointProgram.use();
  glUniformMatrix4fv(pointViewProjection, 1, GL_FALSE, glm::value_ptr(view.viewProjection));
  glUniform1f(pointPixelsPerMetre, view.height / (2.0f * view.tanHalf));
  glEnable(GL_PROGRAM_POINT_SIZE);
  glBindVertexArray(pointArray.name);
  pointVertices.stream(GL_ARRAY_BUFFER, points.data(), points.size() * sizeof(PointVertex));
  glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(points.size()));
  glDisable(GL_PROGRAM_POINT_SIZE);
  ++stats.drawCalls;
}

void SceneRenderer::State::addLabel(const View& view, const Transform& at, const std::string& text, Color color,
                                    float worldHeight) {
  if (text.empty()) return;
  const glm::vec3 p = view.toScreenTopDown(at.position());
  // Behind the camera, or nearer or farther than anything it draws: no label.
  if (!(p.z >= view.nearClip && p.z <= view.farClip)) return;
  const float pixelHeight = std::abs(worldHeight) * view.height / (2.0f * p.z * view.tanHalf);
  // Nor for one off the screen: a line may reach some ten heights to either side of its centre.
  const float reachX = kLabelReachInHeights * pixelHeight, reachY = pixelHeight;
  if (!(p.x >= -reachX && p.x <= view.width + reachX && p.y >= -reachY && p.y <= view.height + reachY)) return;
  candidates.push_back({candidates.size(), p.z, {p.x, p.y}, &text, color, pixelHeight});
}

void SceneRenderer::State::gatherLabels(const View& view) {
  candidates.clear();
  for (TextMesh* mesh : TextMesh::all()) {
    if (mesh->gameObject().isDestroyed() || !mesh->isActiveAndEnabled()) continue;
    const Transform& t = mesh->transform();
    addLabel(view, t, mesh->text, mesh->color, mesh->characterSize * t.lossyScale().y * kTextMeshLineHeight);
  }
  // Text widgets on the canvases of drawn objects (a quest marker's title and description).
  std::sort(drawnRoots.begin(), drawnRoots.end());
  drawnRoots.erase(std::unique(drawnRoots.begin(), drawnRoots.end()), drawnRoots.end());
  auto visit = [&](auto& self, const Transform& t) -> void {
    const GameObject& object = t.gameObject();
    if (!object.activeSelf()) return;
    if (const Text* text = object.getComponent<Text>(); text && text->enabled()) {
      addLabel(view, t, text->text, text->color, static_cast<float>(text->fontSize) * t.lossyScale().y);
    }
    for (const Transform* child : t.children()) self(self, *child);
  };
  for (const Transform* root : drawnRoots) visit(visit, *root);

  // Farthest first, so that the nearest is drawn over the others.
  std::sort(candidates.begin(), candidates.end(), [](const LabelCandidate& a, const LabelCandidate& b) {
    return a.depth != b.depth ? a.depth > b.depth : a.order < b.order;
  });
  labels.resize(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const LabelCandidate& c = candidates[i];
    SceneLabel& label = labels[i];
    label.position = c.position;
    label.text.assign(*c.text);
    label.color = c.color;
    label.pixelHeight = c.pixelHeight;
  }
}

}  // namespace meridian::gl
