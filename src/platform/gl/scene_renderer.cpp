#include "platform/gl/scene_renderer.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

namespace meridian::gl {

struct SceneRenderer::State {
  std::vector<SceneLabel> labels;
};

SceneRenderer::SceneRenderer() : state_(std::make_unique<State>()) {}
SceneRenderer::~SceneRenderer() = default;

void SceneRenderer::draw(int width, int height) {
  glViewport(0, 0, width, height);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  state_->labels.clear();
}

const std::vector<SceneLabel>& SceneRenderer::labels() const { return state_->labels; }

}  // namespace meridian::gl
