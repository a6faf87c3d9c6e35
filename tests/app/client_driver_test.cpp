#include "app/client/client_driver.h"

#include <gtest/gtest.h>

#include <sstream>

#include "entry/entry_fixture.h"
#include "net/network_interface.h"
#include "platform/device/credential_store.h"

namespace meridian::app {
namespace {

class ClientDriverTest : public testing::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    SceneManager::loadScene(assets::kMainMenu);
  }
  // A frame as the application runs it: the person acts, then the engine steps.
  void frame(ClientDriver& driver) {
    driver.act();
    step();
  }
  // Handed to the driver at construction and read back afterwards, so it has to outlive the
  // driver; as a fixture member it does.
  std::ostringstream notices;
};

TEST_F(ClientDriverTest, LogsInOnceConnectedThenNamesTheCharacter) {
  // The plan holds user, password, e-mail address and character name, in that order. The empty
  // e-mail address means logging in to an existing account instead of creating one.
  ClientDriver driver({"alice", "hunter2", "", "Bob"}, notices);
  frame(driver);
  frame(driver);
  EXPECT_TRUE(sent().empty());  // not connected yet
  pretendConnected();
  frame(driver);
  frame(driver);
  // Comparing the whole list also proves that the second frame after connecting did not send a
  // second LOGIN.
  ASSERT_EQ(sent(), std::vector<std::string>{"LOGIN alice " + NetworkInterface::passwordDigest("hunter2")});
  EXPECT_TRUE(driver.loginPressed());

  Worker::SendQueue.Clear();
  // A bare LCL leads to the character selection, where the planned name is submitted.
  Worker::RecieveQueue.Enqueue("LCL");
  for (int i = 0; i < 4; ++i) frame(driver);
  EXPECT_EQ(SceneManager::activeSceneName(), assets::kCharacterSelect);
  EXPECT_EQ(sent(), std::vector<std::string>{"CHARCREATENEW \nBob"});

  Worker::RecieveQueue.Enqueue("CHARSELECTFAILED");
  for (int i = 0; i < 3; ++i) frame(driver);
  EXPECT_EQ(sent().size(), 1u);  // the refused name is not sent again
  EXPECT_EQ(notices.str(), "meridian-client: the server refused the character name Bob\n");
}

TEST_F(ClientDriverTest, WithoutAUserItUsesTheRememberedLogin) {
  // With an empty plan the stored pair is the one source for the login. It is saved as plain text;
  // the digest appears first in the command.
  CredentialStore::current().save({"carol", "pw"});
  ClientDriver driver({}, notices);
  frame(driver);
  pretendConnected();
  for (int i = 0; i < 3; ++i) frame(driver);
  EXPECT_EQ(sent(), std::vector<std::string>{"LOGIN carol " + NetworkInterface::passwordDigest("pw")});
}

TEST_F(ClientDriverTest, WithNothingToLogInWithItWaits) {
  ClientDriver driver({}, notices);
  frame(driver);
  pretendConnected();
  // The same three frames are enough for a LOGIN in the test above, so an empty queue here means
  // the driver held back, not that it had too little time.
  for (int i = 0; i < 3; ++i) frame(driver);
  EXPECT_TRUE(sent().empty());
  EXPECT_FALSE(driver.loginPressed());
}

TEST_F(ClientDriverTest, CreatesTheAccountThenTheClientLogsIn) {
  ClientDriver driver({"newbie", "s3cret!", "n@example.com", ""}, notices);
  frame(driver);
  pretendConnected();
  for (int i = 0; i < 3; ++i) frame(driver);
  ASSERT_EQ(sent(), std::vector<std::string>{"ACCOUNTCREATION newbie " + NetworkInterface::passwordDigest("s3cret!") +
                                             " n@example.com"});
  Worker::SendQueue.Clear();
  receive("ACCOUNTCREATESUCCESS");
  frame(driver);
  EXPECT_EQ(sent(), std::vector<std::string>{"LOGIN newbie " + NetworkInterface::passwordDigest("s3cret!")});
}

TEST_F(ClientDriverTest, ARefusedLoginEndsTheWaitWithAReason) {
  ClientDriver driver({"alice", "wrong", "", ""}, notices);
  frame(driver);
  pretendConnected();
  for (int i = 0; i < 2; ++i) frame(driver);
  ASSERT_TRUE(driver.loginPressed());
  // A pressed login still waiting for its answer must not count as given up; the refusal below
  // makes the difference.
  EXPECT_FALSE(driver.gaveUp());
  receive("LFL");
  for (int i = 0; i < 2; ++i) frame(driver);
  EXPECT_TRUE(driver.gaveUp());
  EXPECT_EQ(driver.giveUpReason(), "the server refused the login: wrong user name or password");
  EXPECT_EQ(sent().size(), 1u);  // no second attempt
}

TEST_F(ClientDriverTest, AnAccountThatExistsIsLoggedIntoWithTheSamePair) {
  ClientDriver driver({"newbie", "s3cret!", "n@example.com", ""}, notices);
  frame(driver);
  pretendConnected();
  for (int i = 0; i < 2; ++i) frame(driver);
  Worker::SendQueue.Clear();
  // A name already in use does not end the wait: the account may be the person's own, so the pair
  // is tried as a login. If that is refused too, the reason given is the login's.
  receive("ACCOUNTCREATEFAILINUSE");
  for (int i = 0; i < 3; ++i) frame(driver);
  EXPECT_EQ(sent(), std::vector<std::string>{"LOGIN newbie " + NetworkInterface::passwordDigest("s3cret!")});
  EXPECT_FALSE(driver.gaveUp());
  receive("LFL");
  for (int i = 0; i < 2; ++i) frame(driver);
  EXPECT_EQ(driver.giveUpReason(), "the server refused the login: wrong user name or password");
}

TEST_F(ClientDriverTest, ARefusedAccountEndsTheWait) {
  // Two characters is the shortest user name the account form accepts, so this plan gets past the
  // form and the refusal comes from the server.
  ClientDriver driver({"xy", "s3cret!", "n@example.com", ""}, notices);
  frame(driver);
  pretendConnected();
  for (int i = 0; i < 2; ++i) frame(driver);
  receive("ACCOUNTCREATEFAILWTF");
  for (int i = 0; i < 2; ++i) frame(driver);
  EXPECT_EQ(driver.giveUpReason(), "the server refused to create the account xy");
}

struct FormRefusal {
  ClientDriver::Plan plan;
  std::string reason;
};

class AccountFormRefusal : public ClientDriverTest, public ::testing::WithParamInterface<FormRefusal> {};

TEST_P(AccountFormRefusal, EndsTheWaitWithoutAskingTheServer) {
  ClientDriver driver(GetParam().plan, notices);
  frame(driver);
  pretendConnected();
  // Stops as soon as the driver gives up. If it never does, the loop still ends after three frames
  // and the comparison of the reason fails.
  for (int i = 0; i < 3 && !driver.gaveUp(); ++i) frame(driver);
  EXPECT_EQ(driver.giveUpReason(), GetParam().reason);
  EXPECT_TRUE(sent().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Entries, AccountFormRefusal,
    ::testing::Values(FormRefusal{{"x", "s3cret!", "n@example.com", ""},
                                  "the account form refused the user name (at least 2 characters)"},
                      FormRefusal{{"newbie", "pw", "n@example.com", ""},
                                  "the account form refused the password (at least 6 characters)"},
                      FormRefusal{{"newbie", "s3cret!", "not an address", ""},
                                  "the account form refused the e-mail address"}));

}  // namespace
}  // namespace meridian::app
