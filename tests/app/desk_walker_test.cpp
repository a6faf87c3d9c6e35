// Walking the simulated phone at a desk: the keys' directions relative to the camera,
// which position settings may be walked, and the walker in the whole client's game
// scene, in this process, with frames as the application runs them (the person acts,
// then the engine steps).

#include "app/client/desk_walker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <glm/geometric.hpp>
#include <string>

#include "core/client_logic.h"
#include "entry/entry_fixture.h"
#include "location/location_tracking.h"
#include "platform/drawing/camera.h"
#include "platform/engine/input.h"
#include "platform/engine/transform.h"
#include "server/protocol/messages.h"
#include "world/character_instance.h"

namespace meridian::app {
namespace {

namespace proto = server::protocol;

TEST(WalkKeysTest, KeysWalkTheWayTheCameraLooksAndDiagonalsAreOnlyABearing) {
  const WalkKeys none, w{true}, s{false, true}, a{false, false, true}, d{false, false, false, true};
  const WalkKeys wd{true, false, false, true}, sa{false, true, true, false};
  const WalkKeys ws{true, true}, ad{false, false, true, true}, wsd{true, true, false, true};
  // The map camera's tilt: it looks north and mostly down.
  const glm::vec3 north = glm::normalize(glm::vec3(0.0f, -0.98f, 0.17f)), up(0.0f, 0.17f, 0.98f);
  const glm::vec3 east(1.0f, 0.0f, 0.0f), level(0.0f, 1.0f, 0.0f);
  // Straight down, the top of the screen to the west.
  const glm::vec3 down(0.0f, -1.0f, 0.0f), west(-1.0f, 0.0f, 0.0f);
  struct Case {
    const char* what;
    WalkKeys keys;
    glm::vec3 forward, up;
    double latitude;
    std::optional<double> bearing;
  };
  const Case cases[] = {
      {"forward", w, north, up, 0.0, 0.0},
      {"back", s, north, up, 0.0, 180.0},
      {"left", a, north, up, 0.0, 270.0},
      {"right", d, north, up, 0.0, 90.0},
      {"forward right", wd, north, up, 0.0, 45.0},
      {"back left", sa, north, up, 0.0, 225.0},
      {"forward and back cancel", ws, north, up, 0.0, std::nullopt},
      {"left and right cancel", ad, north, up, 0.0, std::nullopt},
      {"no key", none, north, up, 0.0, std::nullopt},
      {"forward and back cancel, right stays", wsd, north, up, 0.0, 90.0},
      {"facing east, forward", w, east, level, 0.0, 90.0},
      {"facing east, left", a, east, level, 0.0, 0.0},
      {"facing east, right", d, east, level, 0.0, 180.0},
      {"straight down, forward is the screen's up", w, down, west, 0.0, 270.0},
      // A degree of longitude is shorter up north: the screen's diagonal is a steeper bearing.
      {"forward right at 60 degrees north", wd, north, up, 60.0, std::atan(0.5) * 180.0 / std::numbers::pi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<double> bearing = walkBearing(c.keys, c.forward, c.up, c.latitude);
    ASSERT_EQ(bearing.has_value(), c.bearing.has_value());
    if (bearing) {
      EXPECT_NEAR(*bearing, *c.bearing, 1e-3);
    }
  }
}

TEST(WalkKeysTest, CompassPointsNameTheNearestOfEight) {
  const std::pair<double, const char*> cases[] = {{0.0, "north"},        {22.4, "north"},       {22.6, "north-east"},
                                                  {90.0, "east"},        {135.0, "south-east"}, {180.0, "south"},
                                                  {250.0, "west"},       {337.4, "north-west"}, {359.0, "north"},
                                                  {-45.0, "north-west"}, {720.0, "north"}};
  for (const auto& [bearing, name] : cases) EXPECT_EQ(compassPoint(bearing), name) << bearing;
}

TEST(WalkKeysTest, OnlyTheSimulatedPhoneOfAFixedPointOrARouteIsWalked) {
  // A GPX track is replayed by the simulated service too: the setting decides.
  DeviceServices devices = DeviceServices::simulatedDefault();
  const std::pair<const char*, bool> cases[] = {{"fixed:47.3,8.5", true}, {" route:1,2;1,3", true},
                                                {"gpx:track.gpx", false}, {"gpx:track.gpx@3", false},
                                                {"gpsd", false},          {"gpsd:localhost:2947", false}};
  for (const auto& [setting, walked] : cases) {
    EXPECT_EQ(walkablePhone(setting, devices) != nullptr, walked) << setting;
  }
  EXPECT_EQ(walkablePhone("fixed:47.3,8.5", devices), devices.location);
  devices.location = nullptr;
  EXPECT_EQ(walkablePhone("fixed:47.3,8.5", devices), nullptr);
}

// The game scene entered as after a login, with the player at the origin of the local frame.
class DeskWalkerTest : public testing::SceneTest {
 protected:
  static constexpr std::int64_t kSelf = 42;

  void SetUp() override {
    SceneTest::SetUp();
    enter(assets::kMainMenu);
    receive("LCLWC \nx\n" + std::to_string(kSelf) + "\n7");
    for (int i = 0; i < 100 && !LocationTracking::startingLocationSent; ++i) frame();
    ASSERT_TRUE(LocationTracking::startingLocationSent);
    proto::PlayerShort self;
    self.uid = kSelf;
    self.name = "Walker";
    self.latitude = LocationTracking::startingLatitude;
    self.longitude = LocationTracking::startingLongitude;
    self.hp = self.maxHp = 100;
    self.level = 1;
    receive(proto::playerShort(self));
    frames(2);
    ASSERT_TRUE(ClientLogic::getLocalPlayerReference());
    log.clear();
  }

  void frame() {
    if (walker) walker->act();
    step();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // Where the phone is in the local frame.
  LocationTracking::LocalPoint phone() const {
    const GeoPoint at = location->position();
    return LocationTracking::toLocalFrame(at.latitude, at.longitude);
  }
  // The camera's view along the ground, as a unit vector (x east, y north).
  static glm::dvec2 cameraAhead() {
    const glm::vec3 f = Camera::main()->transform().forward();
    return glm::normalize(glm::dvec2(f.x, f.z));
  }
  // The true metres the phone went since `from`.
  double metresSince(const GeoPoint& from) const {
    const GeoPoint to = location->position();
    return distanceInMeters(from.latitude, from.longitude, to.latitude, to.longitude);
  }
  // The way it went since `from` on the screen: in the local frame, as a unit vector.
  glm::dvec2 waySince(const GeoPoint& from) const {
    const LocationTracking::LocalPoint a = LocationTracking::toLocalFrame(from.latitude, from.longitude);
    const LocationTracking::LocalPoint b = phone();
    return glm::normalize(glm::dvec2(b.x - a.x, b.z - a.z));
  }

  std::optional<DeskWalker> walker{location};
};

TEST_F(DeskWalkerTest, HeldKeysWalkThePhoneWhereTheCameraLooksShiftRunsAndReleasingStops) {
  const glm::dvec2 ahead = cameraAhead();
  const std::string way = compassPoint(std::atan2(ahead.x, ahead.y) * 180.0 / std::numbers::pi);
  GeoPoint from = location->position();
  Input::pressKey("W");
  frames(150);  // ten seconds
  EXPECT_NEAR(metresSince(from), 14.0, 0.2);
  EXPECT_GT(glm::dot(waySince(from), ahead), 0.9999);
  EXPECT_EQ(log.count("Walking " + way + " at 1.4 m/s"), 1u);

  from = location->position();
  Input::setShiftHeld(true);
  frames(75);
  EXPECT_NEAR(metresSince(from), 20.0, 0.2);
  EXPECT_TRUE(log.contains(LogLevel::Info, "Walking " + way + " at 4 m/s"));

  // Back and to the side, with the keys of the other hand: no faster for it.
  Input::setShiftHeld(false);
  Input::releaseKey("W");
  Input::pressKey("Down");
  Input::pressKey("Right");
  from = location->position();
  frames(150);
  EXPECT_NEAR(metresSince(from), 14.0, 0.2);
  const glm::dvec2 backRight = glm::normalize(glm::dvec2(-ahead.x + ahead.y, -ahead.y - ahead.x));
  EXPECT_GT(glm::dot(waySince(from), backRight), 0.9999);

  Input::releaseKey("Down");
  Input::releaseKey("Right");
  frame();
  EXPECT_TRUE(log.contains(LogLevel::Info, "Stopped"));
  from = location->position();
  frames(30);
  EXPECT_EQ(metresSince(from), 0.0);
  // The client reports where the walk came to rest.
  const LocationSample sample = location->lastData();
  EXPECT_EQ(LocationTracking::lastLocation, sample);
  EXPECT_EQ(sample.latitude, static_cast<float>(from.latitude));
}

TEST_F(DeskWalkerTest, ATapOnOpenGroundWalksThereUntilAKeyPressTakesOver) {
  const glm::vec3 self = ClientLogic::getLocalPlayerReference()->attachedObject->transform().position();
  // 10 m from the player's marker, 8 east and 6 north.
  const glm::vec3 target = self + glm::vec3(8.0f, 0.0f, 6.0f);
  const glm::vec3 screen = Camera::main()->worldToScreenPoint(target);
  // A key walk under way, which the tap takes over.
  Input::pressKey("W");
  frame();
  Input::pressPointer({screen.x, screen.y});
  frame();
  Input::releasePointer();
  frame();
  EXPECT_FALSE(ClientLogic::getClientLogicSingleton()->currentSelection);
  EXPECT_TRUE(log.containsPrefix("Walking to a point ")) << "from where the keys had got to";
  // Letting go of the key, or Shift, leaves the walk to the tap alone.
  Input::setShiftHeld(true);
  frames(15);
  Input::releaseKey("W");
  Input::setShiftHeld(false);
  frames(15);
  EXPECT_EQ(log.count("Stopped"), 0u);

  // Some 8 true metres at 1.4 m/s: the local frame's degrees make it 8 m by 6 m on the screen.
  frames(90);
  EXPECT_NEAR(phone().x, target.x, 0.01);
  EXPECT_NEAR(phone().z, target.z, 0.01);
  EXPECT_EQ(log.count("Stopped"), 1u);

  // A new tap, then a key press before it is reached.
  Input::pressPointer({screen.x - 200.0f, screen.y});
  frame();
  Input::releasePointer();
  frames(5);
  Input::pressKey("A");
  frames(15);
  EXPECT_EQ(log.count("Stopped"), 1u) << "a walk taken over does not stop";
  Input::releaseKey("A");
  frame();
  EXPECT_EQ(log.count("Stopped"), 2u);
  EXPECT_FALSE(location->walking());
}

TEST_F(DeskWalkerTest, AWalkEndsWithItsWalker) {
  Input::pressKey("W");
  frames(15);
  ASSERT_TRUE(location->walking());
  walker.reset();
  EXPECT_FALSE(location->walking());
}

using DeskWalkerOutOfTheGame = testing::SceneTest;

TEST_F(DeskWalkerOutOfTheGame, KeysWalkNobody) {
  enter(assets::kMainMenu);
  DeskWalker walker(location);
  Input::pressKey("D");
  for (int i = 0; i < 15; ++i) {
    walker.act();
    step();
  }
  EXPECT_FALSE(location->walking());
  EXPECT_FALSE(log.containsPrefix("Walking"));
}

}  // namespace
}  // namespace meridian::app
