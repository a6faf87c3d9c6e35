#include <gtest/gtest.h>

#include "core/scene_names.h"
#include "entry/entry_fixture.h"
#include "net/network_interface.h"
#include "platform/engine/application.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/random.h"
#include "screens/app_close_handler.h"
#include "screens/intro_background_handler.h"
#include "screens/panel_off.h"
#include "support/engine_test.h"

namespace meridian {
namespace {

class TitleScreen : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    handler = &GameObject::create("Background")->addComponent<IntroBackgroundHandler>();
    handler->TitleBack = picture("TitleBack", {0.1f, 0.2f, 0.3f, 1.0f});
    handler->TitleFlash = picture("TitleFlash", {0.9f, 0.8f, 0.7f, 0.0f});
    handler->TitleIR = picture("TitleIR", Color::white());
    handler->TitleAR = picture("TitleAR", Color::white());
  }

  static Image* picture(const char* name, Color color) {
    auto& image = GameObject::create(name)->addComponent<Image>();
    image.color = color;
    return &image;
  }

  // A frame in which the three random draws are these.
  void frame(float r1, float r2, float r3) {
    Random::script({r1, r2, r3});
    step();
  }

  IntroBackgroundHandler* handler = nullptr;
};

TEST_F(TitleScreen, PicturesScaleWithTheLargerSideOfTheDisplay) {
  Screen::setSize(1080, 2340);
  frame(0.0f, 0.0f, 0.0f);
  for (const ComponentRef<Image>& p : {handler->TitleBack, handler->TitleFlash, handler->TitleIR, handler->TitleAR}) {
    EXPECT_EQ(p->transform().localScale(), glm::vec3(1.21875f));
  }
  Screen::setSize(3840, 2160);
  frame(0.0f, 0.0f, 0.0f);
  EXPECT_EQ(handler->TitleAR->transform().localScale(), glm::vec3(2.0f));
}

TEST_F(TitleScreen, AFaintFlashIgnoresAModerateJump) {
  handler->bias = 0.1f;
  frame(1.0f, 1.0f, 0.5f);
  EXPECT_EQ(handler->bias, 0.1f * 0.95f);
  EXPECT_EQ(handler->slowBias, 0.1f * 0.005f);
}

TEST_F(TitleScreen, AStrongJumpFlashesAndTheFlashHoldsTheNextOnesBack) {
  frame(1.0f, 1.0f, 0.9f);
  EXPECT_EQ(handler->bias, 0.9f);
  EXPECT_EQ(handler->slowBias, 0.0f);  // from the bias before the jump
  // The flash pair shows at the new bias, the back pair fades by as much, colours kept.
  EXPECT_EQ(handler->TitleFlash->color, (Color{0.9f, 0.8f, 0.7f, 0.9f}));
  EXPECT_EQ(handler->TitleAR->color, (Color{0.9f, 0.8f, 0.7f, 0.9f}));
  EXPECT_NEAR(handler->TitleBack->color.a, 0.1f, 1e-6f);
  EXPECT_EQ(handler->TitleIR->color, handler->TitleBack->color);
  EXPECT_EQ(handler->TitleIR->color.r, 0.1f);

  // A bright flash takes any product and is clamped at 1.
  frame(1.0f, 1.0f, 0.5f);
  EXPECT_EQ(handler->bias, 1.0f);
  EXPECT_EQ(handler->slowBias, 0.9f * 0.005f);
  // The slow memory is taken off the next draw, and the bias never goes below 0.
  handler->bias = 0.2f;
  handler->slowBias = 0.9f;
  frame(1.0f, 1.0f, 0.0f);
  EXPECT_EQ(handler->bias, 0.0f);
  EXPECT_EQ(handler->TitleBack->color.a, 1.0f);
  EXPECT_EQ(handler->TitleFlash->color.a, 0.0f);
}

TEST_F(TitleScreen, CloseHandlerLetsTheBackKeyLeaveAndQuits) {
  auto& close = GameObject::create("Close")->addComponent<AppCloseHandler>();
  EXPECT_FALSE(Input::backButtonLeavesApp());
  step();
  EXPECT_TRUE(Input::backButtonLeavesApp());
  EXPECT_FALSE(Application::isQuitRequested());
  close.CloseApp();
  EXPECT_TRUE(Application::isQuitRequested());
}

TEST_F(TitleScreen, PanelOffHidesTheNewUserPanelAtStartUp) {
  ObjectRef panel = GameObject::create("NewUserPanel");
  GameObject::create("Menu")->addComponent<panelOff>().NewUserPanel = panel;
  EXPECT_TRUE(panel->activeSelf());
  step();
  EXPECT_FALSE(panel->activeSelf());
}

// The title screen as the main menu builds it.
class MainMenuTitleScreen : public testing::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    enter(assets::kMainMenu);
  }
};

TEST_F(MainMenuTitleScreen, FlickersScaledToTheDisplayAndItsCloseControlQuits) {
  auto* background = &widget<IntroBackgroundHandler>(assets::kTitleScreen);
  Screen::setSize(1080, 2340);
  Random::script({1.0f, 1.0f, 0.9f});
  step();
  for (const ComponentRef<Image>& p :
       {background->TitleBack, background->TitleFlash, background->TitleIR, background->TitleAR}) {
    ASSERT_TRUE(p);
    EXPECT_EQ(p->transform().localScale(), glm::vec3(1.21875f));
  }
  // A burst: the flash pair shows.
  EXPECT_GT(background->TitleFlash->color.a, 0.5f);
  EXPECT_EQ(background->TitleAR->color.a, background->TitleFlash->color.a);

  EXPECT_TRUE(Input::backButtonLeavesApp());
  EXPECT_FALSE(Application::isQuitRequested());
  ASSERT_TRUE(widget<Button>(assets::kCloseButton).click());
  EXPECT_TRUE(Application::isQuitRequested());
}

TEST_F(MainMenuTitleScreen, TheAccountFormWaitsOnTheHiddenNewUserPanel) {
  // Hidden when the menu starts: nothing of the form can be found or pressed.
  EXPECT_FALSE(GameObject::find(assets::kNewUserPanel));
  EXPECT_FALSE(GameObject::find(assets::kAccountUserName));
  EXPECT_TRUE(GameObject::find(assets::kLoginButton));

  ASSERT_TRUE(widget<Button>(assets::kNewUserButton).click());
  Button& create = widget<Button>(assets::kCreateAccountButton);
  widget(assets::kAccountUserName).text = "newbie";
  widget(assets::kAccountPassword).text = widget(assets::kAccountPassword2).text = "s3cret!";
  widget(assets::kAccountEmail).text = widget(assets::kAccountEmail2).text = "n@example.com";
  ASSERT_TRUE(widget<Button>(assets::kNewUserBackButton).click());
  EXPECT_FALSE(GameObject::find(assets::kCreateAccountButton));
  EXPECT_FALSE(create.click());
  EXPECT_TRUE(sent().empty());

  // The form's component answers the server while its panel is hidden: the new
  // account logs in with what the form holds.
  receive("ACCOUNTCREATESUCCESS");
  step();
  EXPECT_EQ(sent(), std::vector<std::string>{"LOGIN newbie " + NetworkInterface::passwordDigest("s3cret!")});

  Worker::SendQueue.Clear();
  ASSERT_TRUE(widget<Button>(assets::kNewUserButton).click());
  EXPECT_TRUE(create.click());
  EXPECT_EQ(sent(), std::vector<std::string>{"ACCOUNTCREATION newbie " + NetworkInterface::passwordDigest("s3cret!") +
                                             " n@example.com"});
}

}  // namespace
}  // namespace meridian
