#include <gtest/gtest.h>

#include <filesystem>

#include "core/client_logic.h"
#include "core/scene_names.h"
#include "entry/account_creation_gui_link.h"
#include "entry_fixture.h"
#include "location/location_tracking.h"
#include "net/network_interface.h"
#include "platform/device/credential_store.h"
#include "platform/engine/application.h"
#include "screens/loading_circle_controller.h"

namespace meridian {
namespace {

using testing::SceneTest;

TEST(EmailPattern, MatchesAsTheFormExpects) {
  struct Case {
    const char* text;
    bool matches;
  };
  const Case cases[] = {
      {"john.smith@example.com", true},
      {"ab@mail.example.org", true},
      {"a@example.com", true},
      {"user@192.168.0.1", true},
      {"user@255.255.255.255", true},
      {"josé.garcía@example.com", true},
      {"пользователь@example.com", true},
      {"a\u203Fb@example.com", true},  // connecting punctuation beyond "_"
      {"a_b@example.com", true},
      {"ab\u00B2@example.com", false},     // a number that is not a decimal digit
      {"\u0661\u0662@example.com", true},  // Arabic-Indic decimal digits
      {"a.b@example.com\n", true},         // $ also matches before a final line feed
      {"user@", false},
      {"@example.com", false},
      {"user@example.abcde", false},
      {"user@example", false},
      {"us er@example.com", false},
      {"a.b@example.com\n\n", false},
      {"", false},
      {"\xFF\xFE@example.com", false},
  };
  for (const Case& c : cases) EXPECT_EQ(NetworkInterface::IsEmail(std::string(c.text)), c.matches) << c.text;
  EXPECT_FALSE(NetworkInterface::IsEmail(std::nullopt));
}

class MainMenuTest : public SceneTest {
 protected:
  // The pointer is not checked, so call this only after enter() has started the menu.
  NetworkInterface& network() { return *NetworkInterface::getSingleton(); }
  std::string status() { return widget<Text>(assets::kConnectionStatus).text; }
  bool busy() { return LoadingCircleController::LoadingCircleControllerSingleton->IsLoadingCircleActive(); }

  // The account form is on the new-user panel, which the menu hides when it starts.
  void showNewUserPanel(bool shown = true) {
    // A failed ASSERT leaves only this helper, and the test that called it continues.
    ASSERT_TRUE(widget<Button>(shown ? assets::kNewUserButton : assets::kNewUserBackButton).click());
  }
  void fillAccountForm(const std::string& user, const std::string& password, const std::string& password2,
                       const std::string& email, const std::string& email2) {
    // The panel is opened first, as a user would do, because the fields are on it.
    showNewUserPanel();
    widget(assets::kAccountUserName).text = user;
    widget(assets::kAccountPassword).text = password;
    widget(assets::kAccountPassword2).text = password2;
    widget(assets::kAccountEmail).text = email;
    widget(assets::kAccountEmail2).text = email2;
  }
};

TEST_F(MainMenuTest, LoginButtonSendsTheDigestAndRemembersThePairInMemory) {
  enter(assets::kMainMenu);
  widget(assets::kLoginUserName).text = "alice";
  widget(assets::kLoginPassword).text = "hunter2";
  ASSERT_TRUE(widget<Button>(assets::kLoginButton).click());
  EXPECT_EQ(sent(), std::vector<std::string>{"LOGIN alice 0edddd950bd788291dd29be6cdc532f98cc27f8c"});
  EXPECT_EQ(ClientLogic::usrName, "alice");
  EXPECT_EQ(ClientLogic::pasWord, "hunter2");
  EXPECT_EQ(status(), "Logging in...");
  EXPECT_TRUE(busy());
  // Neither the password nor its digest reaches the log.
  for (const LogLine& line : log.lines()) {
    EXPECT_EQ(line.text.find("hunter2"), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find("0edddd95"), std::string::npos) << line.text;
  }
  // Not yet remembered: that waits for the server's answer.
  EXPECT_EQ(CredentialStore::current().load(), std::nullopt);
}

TEST_F(MainMenuTest, LoginWithoutLocationWarnsAndStillSends) {
  location->setUserPermission(false);
  enter(assets::kMainMenu);
  EXPECT_FALSE(LocationTracking::locationEnabled);
  network().loginButtonAction();
  EXPECT_EQ(sent().size(), 1u);
  EXPECT_EQ(status(), "Logging in...");
}

TEST_F(MainMenuTest, AccountChecksRunInOrderAndMarkFields) {
  struct Case {
    const char* name;
    std::string user, password, password2, email, email2;
    std::vector<const char*> marked;  // empty: the request goes out
  };
  const Case cases[] = {
      {"one-character user wins over everything", "a", "x", "y", "bad", "worse", {assets::kAccountUserName}},
      {"non-Latin user of two characters is long enough",
       "жё",
       "secret1",
       "secret1",
       "a@example.com",
       "a@example.com",
       {}},
      {"password repeat differs",
       "ab",
       "secret1",
       "secret2",
       "a@b",
       "c@d",
       {assets::kAccountPassword, assets::kAccountPassword2}},
      {"e-mail repeat differs",
       "ab",
       "abc",
       "abc",
       "a@example.com",
       "b@example.com",
       {assets::kAccountEmail, assets::kAccountEmail2}},
      {"five-character password", "ab", "12345", "12345", "bad", "bad", {assets::kAccountPassword}},
      {"bad e-mail", "ab", "123456", "123456", "a@example", "a@example", {assets::kAccountEmail}},
      {"all good", "ab", "123456", "123456", "a@example.com", "a@example.com", {}},
  };
  const char* fields[] = {assets::kAccountUserName, assets::kAccountPassword, assets::kAccountPassword2,
                          assets::kAccountEmail, assets::kAccountEmail2};
  for (const Case& c : cases) {
    Engine::reset();
    SetUp();
    enter(assets::kMainMenu);
    fillAccountForm(c.user, c.password, c.password2, c.email, c.email2);
    ASSERT_TRUE(widget<Button>(assets::kCreateAccountButton).click());
    for (const char* field : fields) {
      bool expectRed = std::find(c.marked.begin(), c.marked.end(), std::string_view(field)) != c.marked.end();
      EXPECT_EQ(widget(field).textColor == Color::red(), expectRed) << c.name << ": " << field;
    }
    if (c.marked.empty()) {
      EXPECT_EQ(sent(), std::vector<std::string>{"ACCOUNTCREATION " + c.user + " " +
                                                 NetworkInterface::passwordDigest(c.password) + " " + c.email})
          << c.name;
      EXPECT_TRUE(busy()) << c.name;
    } else {
      EXPECT_TRUE(sent().empty()) << c.name;
      EXPECT_FALSE(busy()) << c.name;
    }
  }
}

TEST_F(MainMenuTest, MarksStayAfterACorrectedAttempt) {
  enter(assets::kMainMenu);
  fillAccountForm("a", "123456", "123456", "a@example.com", "a@example.com");
  network().accountCreationButtonAction();
  widget(assets::kAccountUserName).text = "ab";
  network().accountCreationButtonAction();
  EXPECT_EQ(sent().size(), 1u);
  EXPECT_EQ(widget(assets::kAccountUserName).textColor, Color::red());
}

TEST_F(MainMenuTest, AccountAnswers) {
  enter(assets::kMainMenu);
  fillAccountForm("newbie", "s3cret!", "s3cret!", "n@example.com", "n@example.com");
  ClientLogic::setUsrNamePasWord("earlier", "pw");

  Application::startActivityIndicator();
  receive("ACCOUNTCREATESUCCESS");
  step();
  EXPECT_EQ(sent(), std::vector<std::string>{"LOGIN newbie " + NetworkInterface::passwordDigest("s3cret!")});
  EXPECT_FALSE(Application::isActivityIndicatorActive());
  EXPECT_EQ(ClientLogic::usrName, "earlier");

  for (auto [keyword, line] : {std::pair{"ACCOUNTCREATEFAILWTF", "handleAccountFailUnknown(String msg)"},
                               std::pair{"ACCOUNTCREATEFAILINUSE", "handleAccountFailInUse (String msg)"}}) {
    LoadingCircleController::LoadingCircleControllerSingleton->ShowLoadingCircle();
    Application::startActivityIndicator();
    receive(keyword);
    step();
    EXPECT_FALSE(busy()) << keyword;
    EXPECT_FALSE(Application::isActivityIndicatorActive()) << keyword;
    EXPECT_TRUE(log.contains(LogLevel::Info, line)) << keyword;
  }
}

TEST_F(MainMenuTest, RefusedLoginClearsTheAccountPasswordOnlyAndEndsTheWait) {
  enter(assets::kMainMenu);
  for (const char* keyword : {"LFL", "LFLBD"}) {
    // Typed on the new-user panel, which is hidden again when the answer comes.
    showNewUserPanel();
    widget(assets::kAccountPassword).text = "typed";
    showNewUserPanel(false);
    widget(assets::kLoginPassword).text = "login";
    LoadingCircleController::LoadingCircleControllerSingleton->ShowLoadingCircle();
    receive(keyword);
    step();
    showNewUserPanel();
    EXPECT_EQ(widget(assets::kAccountPassword).text, "") << keyword;
    EXPECT_EQ(widget(assets::kLoginPassword).text, "login") << keyword;
    // The answer has come: a spinner left turning would tell the person to wait on.
    EXPECT_FALSE(busy()) << keyword;
  }
}

TEST_F(MainMenuTest, RememberedCredentialFillsTheForm) {
  CredentialStore::current().save({"carol", "pw"});
  home.write("lastLogin.usr", "old\nolder\n");  // the store wins; the file is not even read
  enter(assets::kMainMenu);
  EXPECT_EQ(widget(assets::kLoginUserName).text, "carol");
  EXPECT_EQ(widget(assets::kLoginPassword).text, "pw");
  EXPECT_TRUE(NetworkInterface::hasPreviousLoginData);
  EXPECT_TRUE(std::filesystem::exists(home / "lastLogin.usr"));
}

TEST_F(MainMenuTest, LegacyFileMovesIntoTheStoreOnce) {
  home.write("lastLogin.usr", "dave\nclear-pw\n");
  enter(assets::kMainMenu);
  EXPECT_EQ(widget(assets::kLoginUserName).text, "dave");
  EXPECT_EQ(widget(assets::kLoginPassword).text, "clear-pw");
  EXPECT_TRUE(NetworkInterface::hasPreviousLoginData);
  EXPECT_EQ(CredentialStore::current().load(), (StoredCredential{"dave", "clear-pw"}));
  EXPECT_FALSE(std::filesystem::exists(home / "lastLogin.usr"));
}

// A store that can take nothing, like a session without a Secret Service.
class RefusingStore final : public CredentialStore {
 public:
  // Reports failure by its return value and does not throw, so a caller that ignores the result
  // notices nothing.
  bool save(const StoredCredential&) override { return false; }
  std::optional<StoredCredential> load() override { return std::nullopt; }
  void remove() override {}
};

TEST_F(MainMenuTest, LegacyFileGoesEvenWhenTheStoreCannotTakeIt) {
  CredentialStore::install(std::make_unique<RefusingStore>());
  home.write("lastLogin.usr", "dave\nclear-pw\n");
  enter(assets::kMainMenu);
  EXPECT_EQ(widget(assets::kLoginPassword).text, "clear-pw");
  EXPECT_FALSE(std::filesystem::exists(home / "lastLogin.usr"));
  ClientLogic::setUsrNamePasWord("dave", "clear-pw");
  receive("LCL");
  step();
  EXPECT_FALSE(std::filesystem::exists(home / "lastLogin.usr"));
}

TEST_F(MainMenuTest, ShortOrNameOnlyLegacyFilesChangeLittle) {
  struct Case {
    const char* content;
    const char* user;
    bool kept;
  };
  for (const Case& c : {Case{"\n\n", "", true}, Case{"eve", "eve", true}, Case{"eve\n", "eve", false}}) {
    Engine::reset();
    SetUp();
    home.write("lastLogin.usr", c.content);
    enter(assets::kMainMenu);
    EXPECT_EQ(widget(assets::kLoginUserName).text, c.user) << c.content;
    EXPECT_EQ(std::filesystem::exists(home / "lastLogin.usr"), c.kept) << c.content;
    // "eve\n" has an empty line 1, an empty password.
    EXPECT_EQ(NetworkInterface::hasPreviousLoginData, !c.kept) << c.content;
  }
}

TEST_F(MainMenuTest, UnreadableLegacyFileIsIgnored) {
  std::filesystem::create_directories(home / "lastLogin.usr");
  enter(assets::kMainMenu);
  EXPECT_NE(NetworkInterface::getSingleton(), nullptr);
  EXPECT_FALSE(NetworkInterface::hasPreviousLoginData);
  EXPECT_EQ(widget(assets::kLoginUserName).text, "");
}

TEST_F(MainMenuTest, LoginCheckNotesTheRememberedLoginOnceConnected) {
  CredentialStore::current().save({"carol", "pw"});
  enter(assets::kMainMenu);
  EXPECT_FALSE(NetworkInterface::autoLoginAttempted);
  pretendConnected();
  step();
  EXPECT_TRUE(NetworkInterface::autoLoginAttempted);
  EXPECT_TRUE(sent().empty());  // it only fills the form

  // Without the pretended connection the worker tries again at once and, refused,
  // waits longer; only then is the status line left alone by the worker.
  NetworkInterface::connected = false;
  Worker::wakeup.notify();
  ASSERT_TRUE(waitForWorkerStatus("No connection to the server, retrying in 2 s"));
  step();  // the status line shows the worker's state
  location->setUserPermission(false);
  step();
  EXPECT_EQ(status(), "Location? Derp.");
}

TEST_F(MainMenuTest, LoginCheckStaysOffWhileAnythingIsMissing) {
  struct Case {
    const char* name;
    bool remembered, connecting, server;
    // Puts the missing piece back; then the check fires.
    void (*complete)();
  };
  const Case cases[] = {
      {"while connecting", true, true, true, [] { NetworkInterface::connecting = false; }},
      {"without a server", true, false, false, [] { NetworkInterface::connectedServer = "Connected"; }},
      {"without a remembered login", false, false, true, [] { NetworkInterface::hasPreviousLoginData = true; }},
  };
  for (const Case& c : cases) {
    Engine::reset();
    SetUp();
    if (c.remembered) CredentialStore::current().save({"carol", "pw"});
    enter(assets::kMainMenu);
    pretendConnected();
    NetworkInterface::connecting = c.connecting;
    if (!c.server) NetworkInterface::connectedServer.reset();
    steps(3);
    EXPECT_FALSE(NetworkInterface::autoLoginAttempted) << c.name;
    c.complete();
    step();
    EXPECT_TRUE(NetworkInterface::autoLoginAttempted) << c.name;
    EXPECT_TRUE(sent().empty()) << c.name;
  }
}

}  // namespace
}  // namespace meridian
