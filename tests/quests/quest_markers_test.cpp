// The quest marker on its own: where it stands each frame, how a following stage's
// marker drifts, and its particles at low frame rates.

#include <gtest/gtest.h>

#include "location/location_tracking.h"
#include "platform/drawing/renderer.h"
#include "platform/engine/application.h"
#include "platform/engine/resources.h"
#include "platform/physics/collider.h"
#include "quests/quest_fixture.h"
#include "quests/quest_icon_particle_system_limiter.h"

namespace meridian {
namespace {

using testing::QuestStages;
namespace proto = server::protocol;

using QuestMarkers = QuestStages;

TEST_F(QuestMarkers, AfterOneFrameTheMarkerStandsOnTheGroundAtTheStagesPlace) {
  // An origin far from 0: the probe goes down from the marker in the local frame,
  // where the terrain lies, not at the degrees of that origin.
  LocationTracking::startingLatitude = 47.37;
  LocationTracking::startingLongitude = 8.54;
  auto& ground = GameObject::create("Ground")->addComponent<BoxCollider>();
  ground.center = {120.0f, 2.0f, -30.0f};
  ground.size = {10.0f, 1.0f, 10.0f};
  // A character's marker is not ground.
  auto& character = GameObject::create("Character")->addComponent<SphereCollider>();
  character.center = {120.5f, 4.0f, -30.25f};
  character.setLayer(Physics::kMarkerLayer);

  receive(stage(7));
  step();
  EXPECT_EQ(marker(7).transform().position(), glm::vec3(120.5f, 2.5f, -30.25f)) << "on the ground's top";

  // Wherever it was put, one frame brings it back; with nothing below where it was,
  // it keeps its height.
  receive(stage(8));
  marker(8).transform().setPosition({5.0f, 7.0f, 9.0f});
  step();
  EXPECT_EQ(marker(8).transform().position(), glm::vec3(120.5f, 7.0f, -30.25f));
  step();
  EXPECT_EQ(marker(8).transform().position(), glm::vec3(120.5f, 2.5f, -30.25f));
}

TEST_F(QuestMarkers, AFollowingStagesMarkerDriftsOnlyWhileThePlayersRecordExists) {
  proto::QuestStage following = stage(7);
  following.questType = 8;
  following.locationLong = 100.0;
  following.locationLat = -50.0;
  receive(following);
  marker(7).transform().setPosition({100.0f, 1.0f, -50.0f});
  steps(3);
  EXPECT_EQ(marker(7).transform().position(), glm::vec3(100.0f, 1.0f, -50.0f)) << "no player: it keeps its place";

  ASSERT_TRUE(becomeLocalPlayer(player(3, 110000.0, -55000.0)));
  step();
  // A ten-thousandth of its own place plus a ten-thousandth of the player's longitude 1
  // and latitude -0.5, in single precision.
  glm::vec3 at = marker(7).transform().position();
  EXPECT_NEAR(at.x, 0.01f + 0.0001f, 1e-5f);
  EXPECT_NEAR(at.z, -0.005f - 0.00005f, 1e-5f);
  EXPECT_EQ(at.y, 1.0f);
}

TEST_F(QuestMarkers, AMarkerWithoutItsStageStaysWhereItIsAndSaysSo) {
  ObjectRef icon = Resources::instantiate(QuestIconBehavior::kPrefab);
  icon->transform().setPosition({1.0f, 2.0f, 3.0f});
  step();
  EXPECT_EQ(icon->transform().position(), glm::vec3(1.0f, 2.0f, 3.0f));
  EXPECT_TRUE(log.contains(LogLevel::Error, "quest marker without a stage"));
}

TEST_F(QuestMarkers, ParticlesStopBelowOneFrameUnderTheTargetRateAndRunAgainAtIt) {
  receive(stage(7));
  step();
  Application::setTargetFrameRate(15);
  ParticleSystem& particles = *marker(7).getComponent<QuestIconParticleSystemLimiter>()->questIconParticleSystem;
  step(1.0 / 10.0);
  EXPECT_FALSE(particles.emissionEnabled) << "10 frames per second";
  step(1.0 / 14.0);
  EXPECT_TRUE(particles.emissionEnabled) << "14 frames per second";
  step(1.0 / 13.9);
  EXPECT_FALSE(particles.emissionEnabled) << "13.9 frames per second";
  step(1.0 / 15.0);
  EXPECT_TRUE(particles.emissionEnabled);

  // The game's speed does not change the frames the device manages.
  Time::setTimeScale(0.5);
  step(1.0 / 15.0);
  EXPECT_TRUE(particles.emissionEnabled);

  // A hidden marker leaves its particles alone.
  receive(stage(7, true));
  step(1.0 / 10.0);
  EXPECT_TRUE(particles.emissionEnabled);
}

}  // namespace
}  // namespace meridian
