// The window's finger events, pushed into SDL's own event queue as a touch screen's
// driver would put them, on a window under an Xvfb of the test's own: a tap on a
// monster's marker targets it, a drag does not.

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/drawing/camera.h"
#include "platform/sdl/window.h"
#include "support/child_process.h"
#include "world/world_fixture.h"

// What the X, SDL and Mesa libraries keep to the end of the process is theirs.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libGLX\nleak:libGL.so\nleak:libEGL\nleak:libglapi\nleak:_dri.so\nleak:libgallium\nleak:libLLVM\n"
         "leak:libX11\nleak:libxcb\nleak:libSDL2\nleak:libdbus\n";
}

namespace meridian {
namespace {

namespace proto = server::protocol;

class WindowTouch : public testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is missing: no window here";
    // Only the display's number comes out: Xvfb's own warnings would come first.
    xvfb = std::make_unique<testing::ChildProcess>(
        "/bin/sh",
        std::vector<std::string>{
            "-c", "exec /usr/bin/Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>&1 >/dev/null 2>&1"},
        std::nullopt);
    if (!xvfb->readUntil("\n")) GTEST_SKIP() << "Xvfb did not start: " << xvfb->output();
    const std::string display = ":" + xvfb->output().substr(0, xvfb->output().find('\n'));
    setenv("DISPLAY", display.c_str(), 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    try {
      window = std::make_unique<sdl::Window>(sdl::WindowSettings{"Meridian", 640, 480});
    } catch (const std::runtime_error& e) {
      GTEST_SKIP() << e.what();
    }
    camera = assets::mainCamera();
    camera->transform().setPosition({0.0f, 2.5f, -40.0f});
    assets::buildWorldObjects(camera);
    step();
    becomeLocalPlayer(player(1, -60.0, 0.0));
    logic->handleMonsterLongData(proto::monsterLong(monster(50)));
    logic->handleMonsterLongData(proto::monsterLong(monster(50)));
    step();
  }
  void TearDown() override {
    window.reset();
    WorldTest::TearDown();
  }

  // The middle of the wolf's marker, as SDL gives a finger: shares of the window from
  // its top left.
  glm::vec2 wolfAsFinger() const {
    const ObjectRef marker = ClientLogic::getMonsterInstance(50)->attachedObject;
    const glm::vec3 screen =
        camera->getComponent<Camera>()->worldToScreenPoint(marker->transform().position() + glm::vec3(0, 2.5f, 0));
    return {screen.x / static_cast<float>(window->width()), 1.0f - screen.y / static_cast<float>(window->height())};
  }
  static void push(Uint32 type, glm::vec2 at) {
    SDL_Event event{};
    event.tfinger.type = type;
    event.tfinger.touchId = 1;
    event.tfinger.fingerId = 1;
    event.tfinger.x = at.x;
    event.tfinger.y = at.y;
    event.tfinger.pressure = 1.0f;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }

  std::unique_ptr<testing::ChildProcess> xvfb;
  std::unique_ptr<sdl::Window> window;
  ObjectRef camera;
};

TEST_F(WindowTouch, ATapOnAMonsterTargetsItAndADragDoesNot) {
  const glm::vec2 wolf = wolfAsFinger();
  ASSERT_TRUE(wolf.x > 0.0f && wolf.x < 1.0f && wolf.y > 0.0f && wolf.y < 0.8f) << wolf.x << "," << wolf.y;

  // Down on the wolf, away, and back up on it: a drag.
  push(SDL_FINGERDOWN, wolf);
  push(SDL_FINGERMOTION, wolf + glm::vec2(0.2f, 0.0f));
  push(SDL_FINGERUP, wolf);
  ASSERT_TRUE(window->pollEvents());
  step();
  EXPECT_FALSE(logic->currentSelection);

  push(SDL_FINGERDOWN, wolf);
  push(SDL_FINGERUP, wolf);
  ASSERT_TRUE(window->pollEvents());
  step();
  EXPECT_EQ(logic->currentTarget, ClientLogic::getMonsterInstance(50));
  EXPECT_TRUE(log.containsPrefix("Window: a touch screen, widgets at least "));
}

}  // namespace
}  // namespace meridian
