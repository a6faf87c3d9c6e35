#include <gtest/gtest.h>

#include "core/client_logic.h"
#include "core/scene_names.h"
#include "entry/character_selection_controller.h"
#include "entry_fixture.h"
#include "net/network_interface.h"
#include "platform/device/credential_store.h"
#include "platform/engine/application.h"
#include "screens/loading_circle_controller.h"

namespace meridian {
namespace {

class CharacterSelectionTest : public testing::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    enter(assets::kMainMenu);
    ClientLogic::setUsrNamePasWord("alice", "pw");
  }
  const std::string& scene() { return SceneManager::activeSceneName(); }
};

TEST_F(CharacterSelectionTest, ListRemembersTheLoginAndOpensTheSelection) {
  receive("LCL \nKnight\nMage");
  step();
  EXPECT_EQ(scene(), assets::kCharacterSelect);
  EXPECT_EQ(CredentialStore::current().load(), (StoredCredential{"alice", "pw"}));
  EXPECT_EQ(NetworkInterface::connectedServer, std::nullopt);

  ClientLogic::setUsrNamePasWord("", "");
  receive("LCL");
  step();
  EXPECT_EQ(CredentialStore::current().load(), std::nullopt);
}

TEST_F(CharacterSelectionTest, StraightIntoTheGame) {
  receive("LCLWC \nx\n42\n7");
  step();
  EXPECT_TRUE(log.contains(LogLevel::Info, "Handling LCLWC"));
  EXPECT_TRUE(log.contains(LogLevel::Info, "Handling LCLWC packet:LCLWC \\nx\\n42\\n7"));
  EXPECT_EQ(ClientLogic::localPlayerUID, 42);
  EXPECT_EQ(ClientLogic::localPlayerInventoryUID, 7);
  EXPECT_EQ(CredentialStore::current().load(), (StoredCredential{"alice", "pw"}));
  EXPECT_TRUE(Application::isActivityIndicatorActive());
  EXPECT_EQ(scene(), assets::kMainMenu);  // a background load ends a frame later
  step();
  EXPECT_EQ(scene(), assets::kEncounter);
  step();
  EXPECT_FALSE(Application::isActivityIndicatorActive());
}

// A message that cannot be parsed ends the handling for that frame. The PING behind it stays in
// the queue and is answered in the next frame, so it is late but not lost.
TEST_F(CharacterSelectionTest, BadUidIsLoggedAndLaterMessagesWait) {
  receive("LCLWC \nx\nforty-two\n7");
  receive("PING");
  step();
  EXPECT_TRUE(log.containsPrefix("\"forty-two\""));
  EXPECT_EQ(ClientLogic::localPlayerUID, -1);
  EXPECT_EQ(ClientLogic::localPlayerInventoryUID, -1);
  EXPECT_FALSE(SceneManager::isLoading());
  // The credential was already remembered when the message failed.
  EXPECT_EQ(CredentialStore::current().load(), (StoredCredential{"alice", "pw"}));
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(Worker::RecieveQueue.Count(), 1u);
  step();
  EXPECT_EQ(sent(), std::vector<std::string>{"PONG PING"});

  receive("CHARSELECTED \nx\n5");  // no line 3
  step();
  EXPECT_TRUE(log.containsPrefix("line 3"));
  EXPECT_EQ(ClientLogic::localPlayerUID, -1);
}

TEST_F(CharacterSelectionTest, NamingACharacter) {
  receive("LCL");
  steps(2);
  auto& button = widget<Button>(assets::kCharacterSelectButton);
  InputField& name = widget(assets::kCharacterName);
  auto* busy = LoadingCircleController::LoadingCircleControllerSingleton;
  EXPECT_FALSE(busy->IsLoadingCircleActive());

  name.text = "Bob";
  ASSERT_TRUE(button.click());
  EXPECT_EQ(sent(), std::vector<std::string>{"CHARCREATENEW \nBob"});
  EXPECT_FALSE(button.canBePressed());
  EXPECT_FALSE(button.click());  // no second request while waiting
  EXPECT_TRUE(busy->IsLoadingCircleActive());
  EXPECT_TRUE(log.contains(LogLevel::Info, "new char message sent"));

  receive("CHARSELECTFAILED");
  step();
  EXPECT_TRUE(button.canBePressed());
  EXPECT_EQ(name.textColor, Color::red());
  EXPECT_FALSE(busy->IsLoadingCircleActive());

  name.text = "Bobby";
  ASSERT_TRUE(button.click());
  EXPECT_EQ(name.textColor, Color::red());  // the mark stays

  receive("CHARSELECTED \n\n-1\n9");
  steps(2);
  EXPECT_EQ(ClientLogic::localPlayerUID, -1);
  EXPECT_EQ(ClientLogic::localPlayerInventoryUID, 9);
  EXPECT_EQ(scene(), assets::kEncounter);
}

TEST_F(CharacterSelectionTest, SuccessTurnsTheNameGreen) {
  receive("LCL");
  steps(2);  // the scene is built when the first frame ends and starts in the next
  // Called directly, with no message from the server. It only colours the name; the circle is
  // still active afterwards.
  CharacterSelectionController::CharacterSelectionControllerSingleton->CharacterCreationSuccess();
  EXPECT_EQ(widget(assets::kCharacterName).textColor, Color::green());
  EXPECT_TRUE(LoadingCircleController::LoadingCircleControllerSingleton->IsLoadingCircleActive());
}

// The main menu has no character selection to tell about the refusal. The loading circle is
// switched off all the same, and the missing selection is logged instead of stopping the client.
TEST_F(CharacterSelectionTest, RefusalOutsideTheSelectionIsAnError) {
  LoadingCircleController::LoadingCircleControllerSingleton->ShowLoadingCircle();
  receive("CHARSELECTFAILED");
  step();
  EXPECT_FALSE(LoadingCircleController::LoadingCircleControllerSingleton->IsLoadingCircleActive());
  EXPECT_TRUE(log.contains(LogLevel::Error, "the character selection is not in this scene"));
}

}  // namespace
}  // namespace meridian
