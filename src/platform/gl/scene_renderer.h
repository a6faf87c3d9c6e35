#pragma once
// Draws the engine's scene with OpenGL 3.3 core, from the drawing state alone: the
// main camera, renderers, terrains, line renderers, particle effects and 3D text. It
// never changes the game.

#include <glm/vec2.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/color.h"

namespace meridian::gl {

// Text of the scene that the 2D layer draws over it (names, meter labels, damage
// numbers, quest titles, hover text), already placed on the screen.
struct SceneLabel {
  glm::vec2 position{0.0f};  // pixels from the top left of the framebuffer: the label's centre
  std::string text;
  Color color = Color::white();
  float pixelHeight = 16.0f;
};

class SceneRenderer {
 public:
  // Needs a current OpenGL 3.3 core context; throws std::runtime_error with the reason
  // when it cannot build its shaders.
  SceneRenderer();
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  // Clears the bound framebuffer and draws the scene as the main camera sees it.
  // width and height are the framebuffer's pixels; the engine's screen has the same size.
  void draw(int width, int height);

  // The labels of the last draw, nearest last, for the 2D layer to draw.
  const std::vector<SceneLabel>& labels() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace meridian::gl
