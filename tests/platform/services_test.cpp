#include <gtest/gtest.h>

#include "platform/drawing/camera.h"
#include "platform/drawing/ui.h"
#include "platform/engine/application.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/random.h"
#include "platform/engine/time.h"
#include "support/engine_test.h"

namespace meridian {
namespace {

using testing::EngineTest;
using ServicesTest = EngineTest;

TEST_F(ServicesTest, TimeFollowsTheFakeClockAndTheScale) {
  // Only the difference is checked later, so the clock may start at any value.
  double start = Time::realtimeSinceStartup();
  step(0.5);
  EXPECT_DOUBLE_EQ(Time::deltaTime(), 0.5);
  EXPECT_DOUBLE_EQ(Time::realtimeSinceStartup() - start, 0.5);
  Time::setTimeScale(2.0);
  // A quarter second at scale 2 gives a scaled delta of 0.5. With the first step's 0.5 at scale 1,
  // scaled time reaches 1.0.
  step(0.25);
  EXPECT_DOUBLE_EQ(Time::deltaTime(), 0.5);
  EXPECT_DOUBLE_EQ(Time::unscaledDeltaTime(), 0.25);
  EXPECT_DOUBLE_EQ(Time::time(), 1.0);
  EXPECT_DOUBLE_EQ(Time::fixedTime(), 1.0);
  EXPECT_EQ(Time::frameCount(), 2);
  // Milliseconds read the monotonic clock itself, well past its epoch.
  EXPECT_GT(Time::milliseconds(), 1000);
}

TEST_F(ServicesTest, ScriptedRandomValuesComeFirst) {
  Random::script({0.5f, 0.25f});
  EXPECT_EQ(Random::value(), 0.5f);
  EXPECT_EQ(Random::value(), 0.25f);
  // The script is used up after two values, so this one comes from the generator and only its
  // range can be checked.
  float v = Random::value();
  EXPECT_GE(v, 0.0f);
  EXPECT_LE(v, 1.0f);
  Random::seed(7);
  float a = Random::value();
  Random::seed(7);
  EXPECT_EQ(Random::value(), a);
}

TEST_F(ServicesTest, InputFlagsLastOneFrame) {
  Input::pressPointer({10, 20});
  Input::pressBackKey();
  EXPECT_TRUE(Input::pointerDownThisFrame());
  // The step clears both "this frame" flags. The pointer was never released, so it stays held at
  // its last position.
  step();
  EXPECT_FALSE(Input::pointerDownThisFrame());
  EXPECT_FALSE(Input::backKeyDownThisFrame());
  EXPECT_TRUE(Input::pointerHeld());
  EXPECT_EQ(Input::pointerPosition(), glm::vec2(10, 20));
}

TEST_F(ServicesTest, AKeyIsHeldFromItsPressToItsRelease) {
  Input::pressKey("W");
  Input::setShiftHeld(true);
  EXPECT_TRUE(Input::keyDownThisFrame("W"));
  EXPECT_TRUE(Input::keyHeld("W"));
  step();
  EXPECT_FALSE(Input::keyDownThisFrame("W"));
  EXPECT_TRUE(Input::keyHeld("W"));
  EXPECT_TRUE(Input::shiftHeld());

  Input::releaseKey("W");
  // Pressed while the keyboard was elsewhere: its release is no key going up.
  Input::releaseKey("A");
  EXPECT_FALSE(Input::keyHeld("W"));
  EXPECT_TRUE(Input::keyUpThisFrame("W"));
  EXPECT_FALSE(Input::keyUpThisFrame("A"));
  step();
  EXPECT_FALSE(Input::keyUpThisFrame("W"));

  Input::pressKey("Up");
  Engine::reset();
  EXPECT_FALSE(Input::keyHeld("Up"));
  EXPECT_FALSE(Input::shiftHeld());
}

TEST_F(ServicesTest, ButtonsClickOnlyWhenTheyCanBePressed) {
  ObjectRef o = GameObject::create("button");
  auto& button = o->addComponent<Button>();
  int clicks = 0;
  button.onClick.push_back([&] { ++clicks; });
  EXPECT_TRUE(button.click());
  // Each of the three conditions is switched off alone, with the previous one restored first, so
  // every refusal has a single cause: not interactable, disabled, or on an inactive object.
  button.interactable = false;
  EXPECT_FALSE(button.click());
  button.interactable = true;
  button.setEnabled(false);
  EXPECT_FALSE(button.click());
  button.setEnabled(true);
  o->setActive(false);
  EXPECT_FALSE(button.click());
  // The refused clicks must not have run the handler either.
  EXPECT_EQ(clicks, 1);
}

TEST_F(ServicesTest, ToggleTellsListenersOnlyOfChanges) {
  auto& toggle = GameObject::create()->addComponent<Toggle>();
  std::vector<bool> seen;
  toggle.onValueChanged.push_back([&](bool on) { seen.push_back(on); });
  toggle.setIsOn(true);
  toggle.setIsOn(true);
  toggle.setIsOn(false);
  // The list ends up as true, false: the second true changed nothing, and this last change is made
  // silently although isOn() reports it.
  toggle.setIsOnWithoutNotify(true);
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
  EXPECT_TRUE(toggle.isOn());
}

TEST_F(ServicesTest, MainCameraIsTheTaggedOne) {
  EXPECT_EQ(Camera::main(), nullptr);
  // An untagged camera comes first, so taking simply the first camera found would fail the test.
  GameObject::create("other")->addComponent<Camera>();
  ObjectRef main = GameObject::create("main");
  main->setTag(Camera::kMainCameraTag);
  auto& camera = main->addComponent<Camera>();
  EXPECT_EQ(Camera::main(), &camera);
}

TEST_F(ServicesTest, ApplicationState) {
  EXPECT_FALSE(Application::isQuitRequested());
  Application::startActivityIndicator();
  EXPECT_TRUE(Application::isActivityIndicatorActive());
  Application::stopActivityIndicator();
  EXPECT_FALSE(Application::isActivityIndicatorActive());
  // Only records a request: the call returns and the program runs on until something reads the
  // flag.
  Application::quit();
  EXPECT_TRUE(Application::isQuitRequested());
}

TEST_F(ServicesTest, LogCaptureSeesLinesBelowTheLogLevel) {
  Log::setLevel(LogLevel::Error);
  Log::info("quiet");
  Log::error("loud");
  Log::setLevel(LogLevel::Info);
  // "quiet" is captured although the level was Error when it was written.
  EXPECT_EQ(log.lines(), (std::vector<LogLine>{{LogLevel::Info, "quiet"}, {LogLevel::Error, "loud"}}));
  // An unknown level name throws instead of falling back to a default.
  EXPECT_THROW(Log::parseLevel("debug"), std::invalid_argument);
  EXPECT_EQ(Log::parseLevel("warning"), LogLevel::Warning);
}

}  // namespace
}  // namespace meridian
