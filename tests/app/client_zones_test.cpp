// meridian-client's zone flags: --zones lists the game scene's zone plugins,
// --zone NAME=VALUE is checked at once and written when the game scene starts.

#include "app/client/client_zones.h"

#include <gtest/gtest.h>

#include "app/client/client_options.h"
#include "app/client_process.h"
#include "assets/client_assets.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene_manager.h"
#include "support/engine_test.h"
#include "support/temp_dir.h"
#include "support/tls_test_server.h"
#include "zones/test_plugin.h"
#include "zones/zone_effect_game_time.h"

namespace meridian::app {
namespace {

// Puts the program name in front, since the parser gets its arguments in the form of argc and
// argv. The lookup passed last answers nullopt for every name, so the result depends on args
// alone.
ParsedCommandLine parse(std::vector<const char*> args) {
  args.insert(args.begin(), "meridian-client");
  return parseClientCommandLine(static_cast<int>(args.size()), args.data(),
                                [](const char*) -> std::optional<std::string> { return std::nullopt; });
}

TEST(ClientZoneFlags, SettingsAreKeptInOrder) {
  // Both spellings of the flag are covered, with the setting as the next argument and joined by an
  // equals sign. Only the first equals sign inside a setting separates name from value, so
  // SomeString=a=b gives the value a=b.
  ParsedCommandLine parsed = parse({"--zone", "GameTime=0.5", "--zone=SomeString=a=b", "--zone", "Gravity=-3"});
  ASSERT_TRUE(parsed.options) << parsed.output;
  EXPECT_EQ(parsed.options->zoneSettings,
            (std::vector<ZoneSetting>{{"GameTime", "0.5"}, {"SomeString", "a=b"}, {"Gravity", "-3"}}));
  EXPECT_TRUE(parse({}).options->zoneSettings.empty());
}

TEST(ClientZoneFlags, ABadSettingIsAUsageErrorThatSaysWhatFits) {
  // Each row pairs a setting with a fragment its message must contain: out of range, not a number,
  // not a listed choice, an unknown name, no equals sign, and an empty name.
  const std::vector<std::pair<const char*, const char*>> bad{
      {"GameTime=5", "GameTime takes a number from 0.1 to 2, not \"5\""},
      {"SomeInt=many", "SomeInt takes a whole number from 0 to 100"},
      {"SomeEnum=val9", "one of 1='val1', 2='val2', 3='val3'"},
      {"Speed=1", "no zone parameter \"Speed\" in the scene; it has GameTime, AmbientIntensity, Gravity, SomeInt"},
      {"GameTime", "not of the form NAME=VALUE"},
      {"=1", "not of the form NAME=VALUE"},
  };
  for (const auto& [setting, message] : bad) {
    // The valid GameTime=1 comes first, so a refusal must come from the second setting, and one
    // good setting does not rescue the command line.
    ParsedCommandLine parsed = parse({"--zone", "GameTime=1", "--zone", setting});
    EXPECT_FALSE(parsed.options) << setting;
    EXPECT_EQ(parsed.exitCode, 2) << setting;
    EXPECT_NE(parsed.output.find(message), std::string::npos) << parsed.output;
  }
  EXPECT_EQ(parse({"--zone", "GameTime=1", "Gravity=1"}).exitCode, 2);  // one value per --zone
}

TEST(ClientZoneFlags, ZonesListsEveryPluginOfTheGameScene) {
  ParsedCommandLine parsed = parse({"--zones"});
  // No options together with exit code 0 means that the run ends here successfully, unlike the
  // usage errors, which give 2.
  EXPECT_FALSE(parsed.options);
  EXPECT_EQ(parsed.exitCode, 0);
  std::string expected = "ZoneEffectGameTime on ZoneEffects\n  " + ZoneEffectGameTime::ZonePluginActivator()[0] + "\n";
  EXPECT_TRUE(parsed.output.starts_with(expected)) << parsed.output;
  // The expected block is built from the plugin's own descriptions, each indented by two spaces,
  // with the callable method after them.
  std::string testPlugin = "TestPlugin on ZoneEffects\n";
  for (const std::string& d : TestPlugin::ZonePluginActivator()) testPlugin += "  " + d + "\n";
  testPlugin += "  method DoFoo(System.String Foo,System.String Bar)\n";
  EXPECT_NE(parsed.output.find(testPlugin), std::string::npos) << parsed.output;
  EXPECT_NE(parsed.output.find("ZoneEffectSpin on SpinningOrnament\n  (no parameters)\n"), std::string::npos);
  for (const char* plugin : {"ZoneEffectGlobalLight", "ZoneEffectGravity", "ZoneEffectSimpleRotation"}) {
    EXPECT_NE(parsed.output.find(std::string(plugin) + " on "), std::string::npos) << plugin;
  }
}

class ZoneSettingsInTheGame : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Registered after the base set-up and before any test body, because the tests load these
    // scenes by name.
    assets::registerClientAssets();
  }
  // The applier acts before the engine steps, so a value it writes is already there for the same
  // frame's step.
  void frame(ZoneSettingsApplier& applier) {
    applier.act();
    step();
  }
  // Looked up at each call, so that after a reload it is not a reference kept from the earlier
  // scene. The results are dereferenced unchecked: call it only while a scene with ZoneEffects is
  // loaded.
  static TestPlugin& testPlugin() { return *GameObject::find("ZoneEffects")->getComponent<TestPlugin>(); }
};

TEST_F(ZoneSettingsInTheGame, WrittenOnceThePluginsHaveStartedAndAgainInANewGameScene) {
  ZoneSettingsApplier applier({{"GameTime", "0.5"}, {"SomeInt", "7"}});
  // The applier first gets a frame in a scene other than the game scene, and must still hold its
  // settings for the encounter.
  SceneManager::loadScene(assets::kMainMenu);
  frame(applier);
  SceneManager::loadScene(assets::kEncounter);
  frame(applier);  // the plugins start: a value written now would be their starting value
  EXPECT_EQ(Time::timeScale(), 1.0);
  frame(applier);  // written before this frame, applied in it
  EXPECT_EQ(Time::timeScale(), 0.5);
  EXPECT_TRUE(log.contains(LogLevel::Info, "Zone parameter GameTime set to 0.5"));
  steps(3);
  EXPECT_EQ(testPlugin().SomeInt, 7);

  // Resetting the scale by hand exposes a repeated write: if the applier wrote in every frame, the
  // next one would bring back 0.5.
  Time::setTimeScale(1.0);
  frame(applier);
  EXPECT_EQ(Time::timeScale(), 1.0);  // once per scene
  SceneManager::loadScene(assets::kEncounter);
  // The first frame starts the new plugins and the second writes the settings; the scale was 1.0
  // before the reload, so 0.5 can only come from a new write.
  for (int i = 0; i < 3; ++i) frame(applier);
  EXPECT_EQ(Time::timeScale(), 0.5);
  EXPECT_EQ(testPlugin().SomeInt, 7);
}

// The executable as a person starts it; no server anywhere.
TEST(ClientZoneExecutable, ListsOnStandardOutputAndRefusesBeforeConnecting) {
  // Without a redirection only stdout is captured, so this also shows which stream the list goes
  // to.
  testing::FinishedClient listed = testing::runClientToEnd("--zones --port 9");
  EXPECT_EQ(listed.status, 0);
  EXPECT_TRUE(listed.output.starts_with("ZoneEffectGameTime on ZoneEffects\n")) << listed.output;

  // With stderr merged in, the search for the message and the check that no socket was closed both
  // cover everything the client printed. The value -25 lies below the lower limit of -19.81.
  testing::FinishedClient refused = testing::runClientToEnd("--zone Gravity=-25 --port 9 2>&1");
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.output.find("Gravity takes a number from -19.81 to 19.81, not \"-25\""), std::string::npos)
      << refused.output;
  EXPECT_EQ(refused.output.find("Closing Socket"), std::string::npos) << refused.output;
}

TEST(ClientZoneExecutable, AppliesTheSettingsWhenTheGameSceneStarts) {
  using Certificates = testing::TlsTestCertificates;
  testing::TlsTestServer server(Certificates::shared().server);
  testing::TempDir dir;
  std::string ca = dir.write("ca.pem", Certificates::shared().trustedCa.pem().certificatePem).string();
  testing::ClientProcess client(
      {"--port", std::to_string(server.port()), "--tls-host", Certificates::kHostName, "--ca", ca, "--data-dir",
       (dir / "Data").string(), "--duration", "60", "--user", "alice", "--zone", "GameTime=0.5", "--zone", "SomeInt=7"},
      "pw");
  std::shared_ptr<testing::TlsTestConnection> connection = server.accept();
  ASSERT_TRUE(connection);
  ASSERT_TRUE(connection->readText());  // the login
  ASSERT_TRUE(connection->writeFrame("LCLWC \nx\n42\n7"));
  client.readUntil("Zone parameter SomeInt set to 7");
  ASSERT_TRUE(connection->writeFrame("LOGOUT"));
  EXPECT_EQ(client.wait(), 0) << client.output();
  const std::string output = client.output();
  std::size_t entered = output.find("Showing scene encounter");
  ASSERT_NE(entered, std::string::npos) << output;
  EXPECT_GT(output.find("Zone parameter GameTime set to 0.5"), entered) << output;
}

}  // namespace
}  // namespace meridian::app
