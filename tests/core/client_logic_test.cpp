#include "core/client_logic.h"

#include <gtest/gtest.h>

#include "core/scene_names.h"
#include "location/location_tracking.h"
#include "net/client_socket_thread.h"
#include "platform/engine/application.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene_manager.h"
#include "support/engine_test.h"

namespace meridian {
namespace {

using Worker = NetworkInterface::ClientSocketThread;

class ClientLogicTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    for (const char* scene : {assets::kMainMenu, assets::kCharacterSelect, assets::kEncounter})
      SceneManager::registerScene(scene, [] {});
  }

  ClientLogic& makeClientLogic(const std::string& scene = assets::kMainMenu) {
    SceneManager::loadScene(scene);
    return GameObject::create("ClientLogic")->addComponent<ClientLogic>();
  }

  static void receive(const std::string& text, int times = 1) {
    for (int i = 0; i < times; ++i) Worker::RecieveQueue.Enqueue(text);
  }

  static std::vector<std::string> sent() { return Worker::SendQueue.CopyToArray(); }

  // Messages taken from the receive queue by one frame.
  int handledBy(double dt) {
    // The difference is the number handled only because nothing adds to the queue during the
    // frame.
    std::size_t before = Worker::RecieveQueue.Count();
    step(dt);
    return static_cast<int>(before - Worker::RecieveQueue.Count());
  }
};

TEST_F(ClientLogicTest, StartUpAsksForFifteenFramesAndSurvivesSceneChanges) {
  ClientLogic& logic = makeClientLogic();
  EXPECT_EQ(ClientLogic::getClientLogicSingleton(), nullptr);
  step();
  EXPECT_EQ(ClientLogic::getClientLogicSingleton(), &logic);
  EXPECT_EQ(Application::targetFrameRate(), 15);
  EXPECT_FALSE(Application::runInBackground());
  SceneManager::loadScene(assets::kCharacterSelect);
  EXPECT_EQ(ClientLogic::getClientLogicSingleton(), &logic);
  EXPECT_TRUE(GameObject::find("ClientLogic"));
  EXPECT_EQ(ClientLogic::localPlayerUID, -1);
  EXPECT_EQ(ClientLogic::longLatToMetersMultiplier, 110000.0);
  EXPECT_EQ(logic.currentTargetDistance, 1000.0f);
  EXPECT_TRUE(logic.pinCameraToPlayerLocation);
}

TEST_F(ClientLogicTest, BudgetGrowsByOnePerFrameFromOne) {
  makeClientLogic();
  receive("NOTHING", 100);
  std::vector<int> handled;
  while (Worker::RecieveQueue.Count() > 0) handled.push_back(handledBy(1.0 / 15.0));
  // 1 + 2 + ... + 13 = 91, and the last nine in the fourteenth frame.
  EXPECT_EQ(handled, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 9}));
}

TEST_F(ClientLogicTest, BudgetIsCappedAtTheWholeFrameRate) {
  makeClientLogic();
  receive("NOTHING", 200);
  std::vector<int> handled;
  while (Worker::RecieveQueue.Count() > 0) handled.push_back(handledBy(1.0 / 15.0));
  // The ramp from 1 to 15 handles 120, five more full frames 75, and the last frame the remaining
  // 5, 200 in all.
  EXPECT_EQ(handled, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15, 15, 15, 15, 15, 5}));

  // Settled on an empty queue the budget is 4; frames a little longer than 1/15 s
  // then allow at most 14.
  steps(10);
  receive("NOTHING", 200);
  handled.clear();
  // 1 / (1/15 + 0.000001) is just under 15, and the cap takes the whole part, 14.
  for (int i = 0; i < 13; ++i) handled.push_back(handledBy(1.0 / 15.0 + 1e-6));
  EXPECT_EQ(handled, (std::vector<int>{4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 14, 14}));
}

TEST_F(ClientLogicTest, EmptyQueueSettlesAtThreePassesPerFrame) {
  ClientLogic& logic = makeClientLogic();
  step();
  EXPECT_EQ(logic.messagesHandledLastFrame, 1);  // the first frame's budget is 1
  receive("NOTHING", 120);
  // The growing budget clears 120 messages in far fewer than forty frames; the frames left over
  // run on an empty queue and let the budget settle.
  steps(40);
  ASSERT_EQ(Worker::RecieveQueue.Count(), 0u);
  EXPECT_EQ(logic.messagesHandledLastFrame, 3);  // budget 4: i becomes 1, 3, 7
  steps(5);
  EXPECT_EQ(logic.messagesHandledLastFrame, 3);
  EXPECT_GT(logic.avgMessagesHandledPerFrame, 0.0f);
}

// The keyword ends at the first blank and must match in full and in case, so two of the five texts
// are answered. The rest of the text is not sent back.
TEST_F(ClientLogicTest, PingIsAnsweredOnlyForTheExactKeyword) {
  makeClientLogic();
  for (const char* text : {"PING", "PING more text", "ping", "PINGX", "PING\nline"}) receive(text);
  steps(10);
  // "PING\nline" has no blank, so its keyword is the whole text and matches nothing.
  EXPECT_EQ(sent(), (std::vector<std::string>{"PONG PING", "PONG PING"}));
}

TEST_F(ClientLogicTest, LogoutAndNoEndTheApplication) {
  struct Case {
    const char* text;
    bool goodbye;
    std::optional<std::string> refusal;
  } cases[] = {{"LOGOUT", true, std::nullopt},
               {"LOGOUT now", true, std::nullopt},
               {"No!", false, ""},
               {"No! no login within 120 s", false, "no login within 120 s"}};
  for (const Case& c : cases) {
    Engine::reset();
    SetUp();
    makeClientLogic();
    receive(c.text);
    step();
    EXPECT_TRUE(Application::isQuitRequested()) << c.text;
    // A refusal is not a goodbye: the application tells them apart.
    EXPECT_EQ(ClientLogic::logoutReceived, c.goodbye) << c.text;
    EXPECT_EQ(ClientLogic::connectionRefusal, c.refusal) << c.text;
  }
  Engine::reset();
  SetUp();
  makeClientLogic();
  receive("logout");
  receive("TERRAINCHUNKDATA \n1");
  steps(3);
  EXPECT_FALSE(Application::isQuitRequested());
  EXPECT_EQ(Worker::RecieveQueue.Count(), 0u);
}

// The flag requests the quit, yet the same frame goes on to handle its messages, so the ping is
// still answered.
TEST_F(ClientLogicTest, NetworkShutdownQuitsButTheFrameStillRuns) {
  makeClientLogic();
  NetworkInterface::isToast = true;
  receive("PING");
  step();
  EXPECT_TRUE(Application::isQuitRequested());
  EXPECT_EQ(sent(), (std::vector<std::string>{"PONG PING"}));
}

TEST_F(ClientLogicTest, EncounterFramesReportMissingLocationOrCompass) {
  makeClientLogic(assets::kEncounter);
  Application::startActivityIndicator();
  steps(2);
  EXPECT_FALSE(Application::isActivityIndicatorActive());
  EXPECT_EQ(sent(), (std::vector<std::string>{"DEBUG No Location", "DEBUG No Location"}));
  Worker::SendQueue.Clear();
  LocationTracking::locationEnabled = true;
  step();
  EXPECT_EQ(sent(), (std::vector<std::string>{"DEBUG No Direction"}));
  EXPECT_GT(ClientLogic::avgFrameDelta, 0.0f);
}

TEST_F(ClientLogicTest, OtherScenesSendNoDebugCommands) {
  makeClientLogic(assets::kCharacterSelect);
  steps(3);
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(ClientLogic::avgFrameDelta, 0.0f);
}

}  // namespace
}  // namespace meridian
