#pragma once
// A clean engine and a real OpenGL context drawing into a small offscreen
// framebuffer (kWidth x kHeight unless a fixture asks for another size), with the
// screen of the same size and the scene's renderer. Without a
// context (no EGL, no Mesa) the tests are skipped with the reason.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <glm/vec3.hpp>
#include <memory>
#include <vector>

#include "platform/drawing/camera.h"
#include "platform/drawing/render_settings.h"
#include "platform/engine/color.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/gl/offscreen_context.h"
#include "platform/gl/scene_renderer.h"
#include "support/engine_test.h"

namespace meridian::testing {

// A framebuffer read back, rows from the top.
struct Frame {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;

  std::array<int, 4> at(int x, int y) const {
    const std::size_t i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  }
  // Within two steps of 255 per channel of the colour (as the framebuffer rounds it).
  bool is(int x, int y, Color c) const {
    const std::array<int, 4> p = at(x, y);
    const std::array<float, 3> want = {c.r, c.g, c.b};
    for (int k = 0; k < 3; ++k) {
      if (std::abs(p[static_cast<std::size_t>(k)] -
                   static_cast<int>(want[static_cast<std::size_t>(k)] * 255.0f + 0.5f)) > 2) {
        return false;
      }
    }
    return true;
  }
  // Pixels for which the test holds, within the rectangle [x0, x1) x [y0, y1).
  int count(const std::function<bool(int, int)>& test, int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(height, y1); ++y) {
      for (int x = std::max(0, x0); x < std::min(width, x1); ++x) n += test(x, y) ? 1 : 0;
    }
    return n;
  }
  int count(Color c) const {
    return count([&](int x, int y) { return is(x, y, c); }, 0, 0, width, height);
  }
};

class SceneTest : public EngineTest {
 protected:
  static constexpr int kWidth = 160;
  static constexpr int kHeight = 120;

  SceneTest() = default;
  SceneTest(int width, int height) : width_(width), height_(height) {}

  void SetUp() override {
    EngineTest::SetUp();
    try {
      context_ = std::make_unique<gl::OffscreenContext>(width_, height_);
    } catch (const gl::OffscreenContextError& e) {
      GTEST_SKIP() << e.what();
    }
    renderer_ = std::make_unique<gl::SceneRenderer>();
    Screen::setSize(width_, height_);
    // Light from all around at full strength: every surface shows its own colour.
    RenderSettings::setAmbientIntensity(1.0f / gl::SceneRenderer::kAmbientLight);
  }
  void TearDown() override {
    renderer_.reset();
    context_.reset();
    EngineTest::TearDown();
  }

  // The main camera at `eye`, looking at `target`.
  Camera& camera(glm::vec3 eye, glm::vec3 target) {
    ObjectRef object = GameObject::create("Main Camera");
    object->setTag(Camera::kMainCameraTag);
    object->transform().setPosition(eye);
    object->transform().lookAt(target);
    return object->addComponent<Camera>();
  }

  Frame draw() {
    renderer_->draw(width_, height_);
    return {width_, height_, context_->readPixels()};
  }

  // The framebuffer pixel (column, row from the top) where the camera puts a world point.
  static std::array<int, 2> pixelOf(glm::vec3 world) {
    const glm::vec3 s = Camera::main()->worldToScreenPoint(world);
    return {static_cast<int>(s.x), static_cast<int>(static_cast<float>(Screen::height()) - s.y)};
  }

  gl::SceneRenderer& renderer() { return *renderer_; }

 private:
  int width_ = kWidth, height_ = kHeight;
  std::unique_ptr<gl::OffscreenContext> context_;
  std::unique_ptr<gl::SceneRenderer> renderer_;
};

}  // namespace meridian::testing
