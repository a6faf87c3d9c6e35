// The LOCATION reports: the real one from the phone's sample and compass, the
// synthetic one without a compass, and the origin they fix.

#include <gtest/gtest.h>

#include "core/client_logic.h"
#include "core/map_singleton_handler.h"
#include "core/scene_names.h"
#include "location/location_tracking.h"
#include "net/client_socket_thread.h"
#include "platform/device/compass.h"
#include "platform/device/map_kit.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene_manager.h"
#include "support/engine_test.h"
#include "world/character_instance.h"

namespace meridian {
namespace {

using Worker = NetworkInterface::ClientSocketThread;

// ClientLogic in "encounter", the map kit's holder with its map view, and a phone at
// the example position: latitude 12.5, longitude -7.25, altitude 30, heading 90.
class LocationReports : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    SceneManager::registerScene(assets::kEncounter, [] {});
    SceneManager::loadScene(assets::kEncounter);
    logic = &GameObject::create("ClientLogic")->addComponent<ClientLogic>();
    makeMapHolder();
    LocationTracking::locationEnabled = true;
    LocationTracking::locationReady = true;
    LocationTracking::lastLocation.latitude = 12.5f;
    LocationTracking::lastLocation.longitude = -7.25f;
    LocationTracking::lastLocation.altitude = 30.0f;
    compass.setEnabled(true);
    compass.setHeading(90.0f);
    LocationTracking::lastDirection = &compass;
  }

  // Runs one frame of 1/16 s for the new objects and then empties the send queue, so a test counts
  // its reports from zero. That frame still leaves its mark on the averages: it is the 0.00159984
  // in the failed report further down. A test that destroyed the holder calls this again, and
  // handler and mapView then refer to the new objects.
  void makeMapHolder() {
    ObjectRef holder = GameObject::create("MapSingletonHandler");
    handler = &holder->addComponent<MapSingletonHandler>();
    mapView = GameObject::create("MapView");
    mapView->addComponent<MapView>();
    handler->mapView = mapView;
    step(0.0625);
    Worker::SendQueue.Clear();
  }

  // Copies the queue without taking anything out, so a count such as the 31 reports below covers
  // what was sent since the last Clear.
  static std::vector<std::string> sent() { return Worker::SendQueue.CopyToArray(); }
  // An empty queue gives an empty string, which values() turns into one empty value, so back() on
  // that result still finds an element.
  static std::string lastSent() {
    std::vector<std::string> all = sent();
    return all.empty() ? "" : all.back();
  }
  // The blank-separated values after the keyword.
  static std::vector<std::string> values(const std::string& report) {
    std::vector<std::string> out;
    // With no blank in the report, find gives npos and the addition wraps to 0, so the whole text
    // becomes the one value.
    std::size_t start = report.find(' ') + 1;
    // start may equal size(): a trailing blank then yields a last empty value, as "A 1 " gives "1"
    // and "". After the final value start becomes size() + 1 and the loop ends.
    while (start <= report.size()) {
      std::size_t end = report.find(' ', start);
      if (end == std::string::npos) end = report.size();
      out.push_back(report.substr(start, end - start));
      start = end + 1;
    }
    return out;
  }
  // Gives the local player a record: its UID equals localPlayerUID, and the ninth value of a
  // report then comes from its colorInt.
  void addOwnRecord(std::int32_t colorInt) {
    ClientLogic::localPlayerUID = 21;
    auto own = std::make_shared<PlayerInstance>();
    own->UID = 21;
    own->colorInt = colorInt;
    ClientLogic::ClientPlayerList.push_back(own);
  }

  ClientLogic* logic = nullptr;
  MapSingletonHandler* handler = nullptr;
  ObjectRef mapView;
  FixedCompass compass;
};

TEST_F(LocationReports, TheExampleReportCarriesTheFrameLoopsExactAverages) {
  // The averages start again now, with three monsters known and five messages
  // waiting, in frames of 1/16 s.
  for (int i = 0; i < 3; ++i) ClientLogic::ClientMonstersList.push_back(std::make_shared<MonsterInstance>());
  for (int i = 0; i < 5; ++i) Worker::RecieveQueue.Enqueue("NOTHING");
  ClientLogic::avgFrameDelta = ClientLogic::avgLocalMonsters = 0.0f;
  logic->avgMessagesHandledPerFrame = 0.0f;
  logic->messagesHandledLastFrame = 0;
  logic->lastServerUpdate = 0;
  LocationTracking::startingLocationSent = true;

  step(0.0625);
  EXPECT_EQ(ClientLogic::avgFrameDelta, 0x1.a36372p-10f);     // 0.00159984
  EXPECT_EQ(ClientLogic::avgLocalMonsters, 0x1.3a8a94p-12f);  // 0.00029997
  EXPECT_EQ(sent(), (std::vector<std::string>{"LOCATION 12.5 -7.25 30 90 16 0 0.00159984 0.00029997 1 False"}));

  // Sixteen frames later the clock has moved 1000 ms: not yet; the next frame reports.
  steps(16, 0.0625);
  EXPECT_EQ(sent().size(), 1u);
  step(0.0625);
  EXPECT_EQ(ClientLogic::avgFrameDelta, 0x1.d7693cp-6f);
  EXPECT_EQ(ClientLogic::avgLocalMonsters, 0x1.618ef0p-8f);
  EXPECT_EQ(logic->avgMessagesHandledPerFrame, 0x1.85e1dap-5f);
  EXPECT_EQ(lastSent(), "LOCATION 12.5 -7.25 30 90 16 0.04759305 0.02877265 0.005394872 1 False");
}

// 47.3769f lies about 0.00000028 below 47.3769. The report prints the short text, while the origin
// keeps the widened float, so a comparison with the plain double literal would fail.
TEST_F(LocationReports, TheFirstRealReportFixesTheOriginAsSentAndLaterOnesLeaveIt) {
  LocationTracking::lastLocation.latitude = 47.3769f;
  LocationTracking::lastLocation.longitude = 8.5417f;
  logic->doLocationServerUpdate();
  EXPECT_EQ(values(lastSent())[0], "47.3769");
  EXPECT_TRUE(LocationTracking::startingLocationSent);
  // The float of the sample widened, not the decimal text.
  EXPECT_EQ(LocationTracking::startingLatitude, static_cast<double>(47.3769f));
  EXPECT_EQ(LocationTracking::startingLongitude, static_cast<double>(8.5417f));
  EXPECT_EQ(MapKit::originPoint().latitude, static_cast<double>(47.3769f));
  EXPECT_EQ(MapKit::originPoint().longitude, static_cast<double>(8.5417f));
  EXPECT_EQ(MapKit::originPoint().altitude, 0.0);
  EXPECT_EQ(logic->mapView, mapView);

  // Thirty is more than the 22 synthetic reports after which the origin moves, so this also shows
  // that real reports do not follow that rule.
  for (int i = 0; i < 30; ++i) {
    LocationTracking::lastLocation.latitude = 47.5f + 0.001f * static_cast<float>(i);
    logic->doLocationServerUpdate();
    EXPECT_EQ(values(lastSent()).back(), "False");
  }
  EXPECT_EQ(LocationTracking::startingLatitude, static_cast<double>(47.3769f));
  EXPECT_EQ(sent().size(), 31u);
}

TEST_F(LocationReports, AFailedRealReportTellsTheServerAndTriesTheOriginAgain) {
  GameObject::destroy(handler->gameObject().ref());
  ASSERT_EQ(MapSingletonHandler::MapSingleton, nullptr);
  logic->doLocationServerUpdate();
  EXPECT_EQ(sent(), (std::vector<std::string>{
                        "LOCATION 12.5 -7.25 30 90 16 0 0.00159984 0 1 False",
                        "DEBUG there is no MapSingletonHandler\nat ClientLogic::doLocationServerUpdate"}));
  EXPECT_FALSE(LocationTracking::startingLocationSent);
  EXPECT_TRUE(log.contains(LogLevel::Info, "NetworkInterface Singleton == screwed translates to true."));

  makeMapHolder();
  logic->doLocationServerUpdate();
  EXPECT_TRUE(LocationTracking::startingLocationSent);
  EXPECT_EQ(LocationTracking::startingLatitude, 12.5);
}

TEST_F(LocationReports, TheNinthValueIsTheOwnFactionOrOne) {
  logic->doLocationServerUpdate();
  logic->doFakedLocationServerUpdate(1.0, 2.0, 3.0);
  addOwnRecord(4);
  logic->doLocationServerUpdate();
  logic->doFakedLocationServerUpdate(1.0, 2.0, 3.0);
  std::vector<std::string> reports = sent();
  ASSERT_EQ(reports.size(), 4u);
  // Reports 0 and 1, one real and one synthetic, were made before the own record existed and carry
  // 1; reports 2 and 3 follow addOwnRecord(4).
  for (std::size_t i = 0; i < reports.size(); ++i) EXPECT_EQ(values(reports[i])[8], i < 2 ? "1" : "4") << i;
}

TEST_F(LocationReports, SyntheticReportsWriteTheirArgumentsAndTheHeadingModulo360) {
  struct Case {
    double heading;
    const char* shown;
  };
  // The remainder keeps the sign of the heading, as fmod does: -721 is -2 * 360 - 1 and gives -1,
  // not 359. Fractions survive, as 45.5 shows.
  for (const Case& c : {Case{361.0, "1"}, Case{720.0, "0"}, Case{45.5, "45.5"}, Case{-1.0, "-1"}, Case{-721.0, "-1"}}) {
    logic->doFakedLocationServerUpdate(47.376912345678, -8.5, c.heading);
    std::vector<std::string> v = values(lastSent());
    ASSERT_EQ(v.size(), 10u);
    EXPECT_EQ(v[3], c.shown) << c.heading;
    EXPECT_EQ(v[0], "47.376912345678");
    EXPECT_EQ(v[1], "-8.5");
    EXPECT_EQ(v[2], "30");  // the sample's altitude
  }
}

TEST_F(LocationReports, EveryTwentySecondSyntheticReportMovesTheOrigin) {
  logic->doFakedLocationServerUpdate(10.0, 20.0, 1.0);
  // The first report of all fixes the origin without saying so.
  EXPECT_EQ(values(lastSent()).back(), "False");
  EXPECT_EQ(LocationTracking::startingLatitude, 10.0);
  EXPECT_EQ(logic->mapView, mapView);
  // Reports 2 to 21 use latitudes 12 to 31 and leave the origin at 10. Report 22, with latitude
  // 32, moves it and ends in True. Report 23 then brings the ticker to 1, so the count has started
  // over.
  for (int n = 2; n <= 21; ++n) logic->doFakedLocationServerUpdate(10.0 + n, 20.0, 1.0);
  EXPECT_EQ(LocationTracking::startingLatitude, 10.0);
  EXPECT_EQ(values(lastSent()).back(), "False");

  logic->doFakedLocationServerUpdate(32.0, 21.5, 1.0);
  EXPECT_EQ(values(lastSent()).back(), "True");
  EXPECT_EQ(LocationTracking::startingLatitude, 32.0);
  EXPECT_EQ(LocationTracking::startingLongitude, 21.5);
  EXPECT_EQ(MapKit::originPoint().latitude, 32.0);
  EXPECT_EQ(MapKit::originPoint().longitude, 21.5);

  logic->doFakedLocationServerUpdate(33.0, 22.5, 1.0);
  EXPECT_EQ(values(lastSent()).back(), "False");
  EXPECT_EQ(LocationTracking::startingLatitude, 32.0);
  EXPECT_EQ(logic->locationUpdateResetStartPositionTicker, 1);
}

// Report 1 fixes the origin while the map exists, and reports 2 to 21 get by without the map.
// Report 22 must move the origin, and its MissingObjectError reaches the caller, unlike the
// failure in doLocationServerUpdate.
TEST_F(LocationReports, ASyntheticReportFailsOnlyWhenItMustMoveAMissingMap) {
  logic->doFakedLocationServerUpdate(10.0, 20.0, 1.0);
  GameObject::destroy(handler->gameObject().ref());
  for (int n = 2; n <= 21; ++n) logic->doFakedLocationServerUpdate(10.0, 20.0, 1.0);
  EXPECT_THROW(logic->doFakedLocationServerUpdate(10.0, 20.0, 1.0), MissingObjectError);
  // Sent before it failed.
  EXPECT_EQ(values(lastSent()).back(), "True");
}

}  // namespace
}  // namespace meridian
