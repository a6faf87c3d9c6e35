#pragma once
// Draws the engine's scene with OpenGL 3.3 core, from the drawing state alone: the
// main camera, renderers, terrains, line renderers, particle effects and 3D text. It
// never changes the game.

#include <array>
#include <glm/vec2.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/color.h"

namespace meridian {
class GameObject;
}

namespace meridian::gl {

// Text of the scene that the 2D layer draws over it (names, meter labels, damage
// numbers, quest titles, hover text), already placed on the screen.
struct SceneLabel {
  glm::vec2 position{0.0f};  // pixels from the top left of the framebuffer: the label's centre
  std::string text;
  Color color = Color::white();
  float pixelHeight = 16.0f;
};

// What the last draw did, for benchmarks and for checking that nothing is rebuilt.
struct SceneStats {
  int drawCalls = 0;
  int meshInstances = 0;  // renderers drawn, those outside the view left out
  int terrains = 0;
  int gridLines = 0;
  int lines = 0;
  int particles = 0;
  // Terrain meshes built and handed to the GPU since the renderer was made.
  int terrainMeshBuilds = 0;
};

class SceneRenderer {
 public:
  static constexpr Color kBackground{0.10f, 0.11f, 0.14f, 1.0f};
  static constexpr Color kGridColor{0.42f, 0.45f, 0.50f, 1.0f};
  // The ground's texture layers as colours: steep, flat high, flat low.
  static constexpr std::array<Color, 3> kTerrainLayerColors = {
      Color{0.50f, 0.45f, 0.40f, 1.0f}, Color{0.30f, 0.62f, 0.22f, 1.0f}, Color{0.85f, 0.78f, 0.50f, 1.0f}};
  // Light on a surface: kAmbientLight times RenderSettings' ambient intensity, plus
  // kDirectionalLight as the surface faces the sun, at most 1 (the surface's own colour).
  static constexpr float kAmbientLight = 0.45f;
  static constexpr float kDirectionalLight = 0.55f;
  // Metres a TextMesh's line stands at character size 1 and scale 1. A text widget
  // in the scene (on a canvas of a drawn object) is its font size in canvas units.
  static constexpr float kTextMeshLineHeight = 1.0f;

  // Needs a current OpenGL 3.3 core context; throws std::runtime_error with the reason
  // when it cannot build its shaders. The same context must be current when it goes.
  SceneRenderer();
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  // Clears the bound framebuffer and draws the scene as the main camera sees it.
  // width and height are the framebuffer's pixels; the engine's screen has the same size.
  void draw(int width, int height);

  // The labels of the last draw, nearest last, for the 2D layer to draw: the shown
  // text in front of the camera, within its clip planes and on or near the screen.
  const std::vector<SceneLabel>& labels() const;
  const SceneStats& stats() const;

  // Whether a text widget's object belongs to the scene rather than to the screen: it
  // hangs in the hierarchy of an object drawn with renderers (a quest marker's
  // canvas). Such text comes as labels; the 2D layer leaves it out.
  static bool isSceneText(const GameObject& object);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace meridian::gl
