#include "net/network_interface.h"
#include "core/scene_names.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/client_logic.h"
#include "entry_fixture.h"
#include "location/location_tracking.h"
#include "screens/loading_circle_controller.h"

namespace meridian {
namespace {

using testing::EngineTest;
using testing::SceneTest;
using Worker = NetworkInterface::ClientSocketThread;

TEST(PasswordDigest, MatchesTheFiveStepChain) {
  // Known values of the chain sha1(md5(md5(md5(sha1(p))))), worked out elsewhere.
  EXPECT_EQ(NetworkInterface::passwordDigest(""), "d35c52dd314fa8b3546ed97e9a502df936ac6783");
  EXPECT_EQ(NetworkInterface::passwordDigest("hunter2"), "0edddd950bd788291dd29be6cdc532f98cc27f8c");
  EXPECT_EQ(NetworkInterface::passwordDigest("pässwörd"), "2bc7ddc86b032a9f2722b14a8289674b7cda4b06");
  EXPECT_EQ(NetworkInterface::md5(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(NetworkInterface::sha1("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

using CommandsTest = EngineTest;

TEST_F(CommandsTest, EveryCommandQueuesItsExactText) {
  struct Case {
    std::function<void()> send;
    std::string text;
  };
  const Case cases[] = {
      {[] { NetworkInterface::tryLogin("bob", "hunter2"); }, "LOGIN bob 0edddd950bd788291dd29be6cdc532f98cc27f8c"},
      {[] { NetworkInterface::tryAccountCreation("bob", "", "b@x.org"); },
       "ACCOUNTCREATION bob d35c52dd314fa8b3546ed97e9a502df936ac6783 b@x.org"},
      {[] { NetworkInterface::trySelectCharacterLogin("Ann"); }, "CHARSELECT\nAnn"},
      {[] { NetworkInterface::tryCharacterCreation("Bob"); }, "CHARCREATENEW \nBob"},
      {[] { NetworkInterface::doServerTargetSelectionUpdate("12 False True"); }, "PLAYERTARGETSELECT 12 False True"},
      {[] { NetworkInterface::doServerLocationUpdate("LOCATION 1 2"); }, "LOCATION 1 2"},
      {[] { NetworkInterface::doPlayerAttackMessage("PLAYERDOATTACK 3"); }, "PLAYERDOATTACK 3"},
      {[] { NetworkInterface::sendLevelRequest(2, 0, 1, 0); }, "LEVELMEPLEASE  2 0 1 0 "},
      {[] { NetworkInterface::sendLevelRequest(-3, 10, 0, 7); }, "LEVELMEPLEASE  -3 10 0 7 "},
      {[] { NetworkInterface::sendDebug("No Location"); }, "DEBUG No Location"},
      {[] { NetworkInterface::PingReply(); }, "PONG PING"},
  };
  for (const Case& c : cases) {
    Worker::SendQueue.Clear();
    c.send();
    EXPECT_EQ(Worker::SendQueue.CopyToArray(), std::vector<std::string>{c.text});
  }
  // Commands log nothing of what they send; character creation only says it went.
  std::vector<LogLine> lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], (LogLine{LogLevel::Info, "new char message sent"}));
}

TEST_F(CommandsTest, RequestsShowTheBusyIndicator) {
  auto& busy = GameObject::create("LoadingCircle")->addComponent<LoadingCircleController>();
  step();
  for (const std::function<void()>& send : std::vector<std::function<void()>>{
           [] { NetworkInterface::tryLogin("a", "b"); }, [] { NetworkInterface::tryAccountCreation("a", "b", "c"); },
           [] { NetworkInterface::trySelectCharacterLogin("a"); },
           [] { NetworkInterface::tryCharacterCreation("a"); }}) {
    // Hidden again before each send, so that an indicator left showing by the previous command
    // can't pass for this one's.
    busy.HideLoadingCircle();
    send();
    EXPECT_TRUE(busy.IsLoadingCircleActive());
  }
}

using FacadeTest = SceneTest;

TEST_F(FacadeTest, StartsInTheMainMenuAndSurvivesSceneChanges) {
  enter(assets::kMainMenu);
  NetworkInterface* network = NetworkInterface::getSingleton();
  ASSERT_NE(network, nullptr);
  EXPECT_NE(network->clientSocketThread, nullptr);
  SceneManager::loadScene(assets::kCharacterSelect);
  EXPECT_EQ(NetworkInterface::getSingleton(), network);
  EXPECT_TRUE(GameObject::find("NetworkInterface"));
  // The login form went with the main menu.
  EXPECT_FALSE(network->fieldLogin);
  step();
}

TEST_F(FacadeTest, StatusLineWhileConnected) {
  enter(assets::kMainMenu);
  Text& status = widget<Text>(assets::kConnectionStatus);
  // Nobody answers on the port: the worker waits (a second of the engine's fake
  // clock) before it tries again, and the status line says so.
  ASSERT_TRUE(waitForWorker(Worker::ConnectionState::RetryWaiting));
  step();
  EXPECT_EQ(status.text, "No connection to the server, retrying in 1 s");
  status.text = "before";
  step();
  EXPECT_EQ(status.text, "before");  // kept until the worker's state changes

  pretendConnected();
  NetworkInterface::connectedServer = "Connected";
  step();
  EXPECT_EQ(status.text, "Connected");
  location->setUserPermission(false);
  step();
  EXPECT_EQ(status.text, "Location service not enabled!");
  NetworkInterface::connectedServer.reset();
  step();
  EXPECT_EQ(status.text, "");
}

TEST_F(FacadeTest, DestructionClosesTheSocket) {
  enter(assets::kMainMenu);
  Engine::reset();
  EXPECT_TRUE(log.contains(LogLevel::Info, "Closing Socket"));
  // The worker's thread has ended by the time the facade is gone.
  EXPECT_TRUE(log.contains(LogLevel::Info, "Client network thread shut down activated"));
  EXPECT_EQ(NetworkInterface::getSingleton(), nullptr);
}

}  // namespace
}  // namespace meridian
