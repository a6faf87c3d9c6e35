// The six zone effects: what they describe to a host and what they apply.

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "platform/drawing/audio_source.h"
#include "platform/drawing/render_settings.h"
#include "platform/engine/game_object.h"
#include "platform/physics/physics.h"
#include "support/engine_test.h"
#include "zones/test_plugin.h"
#include "zones/zone_effect_game_time.h"
#include "zones/zone_effect_global_light.h"
#include "zones/zone_effect_gravity.h"
#include "zones/zone_effect_simple_rotation.h"
#include "zones/zone_effect_spin.h"

namespace meridian {
namespace {

// Common base of the plain tests and the typed suite below, so both create plugins through make()
// in a clean engine.
class ZoneEffects : public testing::EngineTest {
 protected:
  template <class T>
  static T& make(const char* name = "Zone") {
    // The new object owns the component, so the returned reference is valid only until that object
    // is destroyed.
    return GameObject::create(name)->addComponent<T>();
  }
};

// Two rotations are the same turn (q and -q included).
::testing::AssertionResult sameTurn(glm::quat actual, glm::quat expected) {
  // For unit quaternions the dot product is the cosine of half the angle between them. The limit
  // 0.99999 therefore accepts a difference of about half a degree, well below the 2 degrees per
  // frame that one test checks.
  if (std::abs(glm::dot(glm::normalize(actual), glm::normalize(expected))) > 0.99999f) {
    return ::testing::AssertionSuccess();
  }
  // Euler angles serve only to make the failure message readable; comparing them directly would
  // fail on equal turns written with different angles.
  glm::vec3 a = Transform::toEuler(actual), e = Transform::toEuler(expected);
  return ::testing::AssertionFailure() << "turned to (" << a.x << ", " << a.y << ", " << a.z << "), expected (" << e.x
                                       << ", " << e.y << ", " << e.z << ")";
}

// The strings are compared character by character, so wording, number form (0.0 is not 0) and
// order all count. Any change to a descriptor has to be made here too.
TEST_F(ZoneEffects, DescriptorsAndSignaturesAreTheGameTextsInOrder) {
  EXPECT_EQ(ZoneEffectGameTime::ZonePluginActivator(),
            std::vector<std::string>{"GameTime|System.Single|0.1|2|1|Game Speed"});
  EXPECT_EQ(ZoneEffectGlobalLight::ZonePluginActivator(),
            std::vector<std::string>{"AmbientIntensity|System.Single|0.0|8.0|1|Power of the overall Global Lighting"});
  EXPECT_EQ(
      ZoneEffectGravity::ZonePluginActivator(),
      std::vector<std::string>{"Gravity|System.Single|-19.81|19.81|1|Adjusts the overall powere of vertical gravity."});
  // The extra parentheses keep the list one macro argument: the preprocessor would otherwise split
  // it at the commas between the braces.
  EXPECT_EQ(TestPlugin::ZonePluginActivator(),
            (std::vector<std::string>{
                "SomeInt|System.Int32|0|100|1|This is SomeInt, it is responsible for doing XYZ...",
                "SomeFloat|System.Single|0.0|20.0|1|This is SomeFloat, it is responsible for doing XYZ...",
                "SomeBool|System.Boolean|0|1|1|This is SomeBool, it is responsible for doing XYZ...",
                "SomeColor|Scenery.Color|0|1|1|This is ComeColor, it is responsible for doing XYZ...",
                "SomeEnum|Enum{1='val1',2='val2',3='val3'}|0|1|1|This is SomeEnum, it is responsible for doing XYZ...",
                "SomeTexture|Scenery.Texture|0|1|1|This is SomeTexture, it is responsible for doing XYZ...",
                "SomeTexture2D|Scenery.Texture2D|0|1|1|This is SomeTexture2D, it is responsible for doing XYZ...",
                "SomeString|string|0|0|1|This is SomeString, it is responsible for doing XYZ...",
                "MyVector2|Scenery.Vector2|0|0|1|This is a Test Vector 2, it is responsible for doing XYZ...",
                "MyVector3|Scenery.Vector3|0|0|1|This is Test Vector 3, it is responsible for doing XYZ...",
                "MyVector4|Scenery.Vector4|0|0|1|This is Test Vector 4, it is responsible for doing XYZ...",
            }));
  EXPECT_EQ(TestPlugin::ZonePluginActivatorMethods(),
            std::vector<std::string>{"DoFoo(System.String Foo,System.String Bar)"});

  // What a host reads from a plugin in the scene is the same as its class gives.
  EXPECT_EQ(make<TestPlugin>().zoneDescriptors(), TestPlugin::ZonePluginActivator());
  EXPECT_EQ(make<TestPlugin>().zoneMethods(), TestPlugin::ZonePluginActivatorMethods());
  EXPECT_EQ(make<ZoneEffectGravity>().zoneDescriptors(), ZoneEffectGravity::ZonePluginActivator());
  // The two rotating effects offer a host no parameters, and an empty list is their valid answer.
  EXPECT_TRUE(make<ZoneEffectSpin>().zoneDescriptors().empty());
  EXPECT_TRUE(make<ZoneEffectSimpleRotation>().zoneDescriptors().empty());
}

// The three effects with a monitor, each with the global property it sets.
struct GameTimeCase {
  using Plugin = ZoneEffectGameTime;
  // Returns a reference so that the shared test can write the parameter as a host would; the
  // monitor is only read.
  static float& parameter(Plugin& p) { return p.GameTime; }
  static float monitor(const Plugin& p) { return p.GameTimeMonitor; }
  // The time scale is a double and is narrowed for comparison. The values used in the typed test,
  // such as 0.5 and 1.5, are exact in both types.
  static float applied() { return static_cast<float>(Time::timeScale()); }
  static void setElsewhere(float v) { Time::setTimeScale(v); }
};
struct GlobalLightCase {
  using Plugin = ZoneEffectGlobalLight;
  static float& parameter(Plugin& p) { return p.AmbientIntensity; }
  static float monitor(const Plugin& p) { return p.AmbientIntensityMonitor; }
  static float applied() { return RenderSettings::ambientIntensity(); }
  static void setElsewhere(float v) { RenderSettings::setAmbientIntensity(v); }
};
struct GravityCase {
  using Plugin = ZoneEffectGravity;
  static float& parameter(Plugin& p) { return p.Gravity; }
  static float monitor(const Plugin& p) { return p.GravityMonitor; }
  // Only the vertical part is compared here; that the other two become 0 is checked by a test of
  // its own.
  static float applied() { return Physics::gravity().y; }
  static void setElsewhere(float v) { Physics::setGravity({0.0f, v, 0.0f}); }
};

// A typed suite needs a class template, even though the parameter is not used inside it. The test
// body reads it as TypeParam.
template <class Case>
class MonitoredZoneEffect : public ZoneEffects {};
using MonitoredCases = ::testing::Types<GameTimeCase, GlobalLightCase, GravityCase>;
// Runs the test below once per case, so another monitored effect needs only a case struct and an
// entry in the list.
TYPED_TEST_SUITE(MonitoredZoneEffect, MonitoredCases);

// The monitor holds the value last seen. The first frame merely copies the parameter into it, and
// later frames set the global property only when the two differ. The test values fit the ranges of
// all three effects.
TYPED_TEST(MonitoredZoneEffect, AppliesAChangedValueOnceAndNeverTheStartingValue) {
  using Case = TypeParam;
  const float before = Case::applied();
  auto& plugin = ZoneEffects::make<typename Case::Plugin>();
  Case::parameter(plugin) = 0.5f;  // the scene's value
  // Inside a typed test the base class depends on the type parameter, so its members are found
  // only through this->.
  this->steps(3);
  EXPECT_EQ(Case::monitor(plugin), 0.5f);
  EXPECT_EQ(Case::applied(), before);

  // 1.5 differs from the monitored 0.5, so one frame updates both the monitor and the global
  // property.
  Case::parameter(plugin) = 1.5f;
  this->step();
  EXPECT_EQ(Case::monitor(plugin), 1.5f);
  EXPECT_EQ(Case::applied(), 1.5f);

  // Something else changes the property; the same value written again is not re-applied.
  Case::setElsewhere(0.25f);
  // The comparison is with the monitor, still 1.5, and not with the property, now 0.25. Equal
  // values mean no write, so the outside change survives until the parameter moves to 0.75.
  Case::parameter(plugin) = 1.5f;
  this->steps(2);
  EXPECT_EQ(Case::applied(), 0.25f);

  Case::parameter(plugin) = 0.75f;
  this->step();
  EXPECT_EQ(Case::applied(), 0.75f);
}

TEST_F(ZoneEffects, HalfGameTimeHalvesTimeAndEveryAudioPitch) {
  AudioSource& music = make<AudioSource>("Music");
  ObjectRef quiet = GameObject::create("Quiet");
  AudioSource& switchedOff = quiet->addComponent<AudioSource>();
  // Switched off before the change, so the test shows that the effect also reaches audio sources
  // on inactive objects.
  quiet->setActive(false);
  auto& gameTime = make<ZoneEffectGameTime>();
  // This frame lets the effect record its starting value. Without it, 0.5 would itself be taken as
  // the start and never applied.
  step(0.1);

  gameTime.GameTime = 0.5f;
  step(0.1);
  EXPECT_EQ(Time::timeScale(), 0.5);
  EXPECT_EQ(music.pitch, 0.5f);
  EXPECT_EQ(switchedOff.pitch, 0.5f);  // it plays at the game's pace once switched on

  // Measured over the frame after the change: 0.1 s of real time at scale 0.5 is 0.05 s of game
  // time, while the unscaled delta stays 0.1.
  const double before = Time::time();
  step(0.1);
  EXPECT_DOUBLE_EQ(Time::deltaTime(), 0.05);
  EXPECT_DOUBLE_EQ(Time::time() - before, 0.05);
  EXPECT_DOUBLE_EQ(Time::unscaledDeltaTime(), 0.1);
}

TEST_F(ZoneEffects, GravityIsAVerticalVector) {
  Physics::setGravity({1.0f, 2.0f, 3.0f});
  auto& gravity = make<ZoneEffectGravity>();
  // Zero serves as the starting value, which is recorded but not applied. The change to -9.81 then
  // writes a whole new vector, clearing the 1 and 3 set sideways above.
  gravity.Gravity = 0.0f;
  step();
  gravity.Gravity = -9.81f;
  step();
  EXPECT_EQ(Physics::gravity(), glm::vec3(0.0f, -9.81f, 0.0f));
}

TEST_F(ZoneEffects, RotationTurnsOneStepPerFrameTowardsItsTarget) {
  auto& rotation = make<ZoneEffectSimpleRotation>();
  rotation.X = 90.0f;
  rotation.RotationSpeed = 1.0f;
  for (int frame = 1; frame <= 5; ++frame) {
    // Frame lengths grow from 0.05 to 0.25 s, yet frame n must read n degrees. The axes whose
    // target is 0 are already there and must not move.
    step(frame * 0.05);  // frames of any length: the step is per frame
    glm::vec3 angles = rotation.transform().eulerAngles();
    EXPECT_NEAR(angles.x, static_cast<float>(frame), 1e-3f);
    EXPECT_EQ(angles.y, 0.0f);
    EXPECT_EQ(angles.z, 0.0f);
  }

  // Once there, it swings about the target by a step.
  auto& heading = make<ZoneEffectSimpleRotation>();
  heading.Y = 45.0f;
  heading.RotationSpeed = 1.0f;
  // At 1 degree per frame, 45 frames reach the target. After that the fixed step can carry it past
  // and back, so the tolerance is one step plus a little rounding.
  steps(45);
  for (int frame = 0; frame < 20; ++frame) {
    step();
    EXPECT_NEAR(heading.transform().eulerAngles().y, 45.0f, 1.001f);
  }
}

TEST_F(ZoneEffects, RotationTargetsOutsideTheReadRangeAreNeverReached) {
  // Present angles read from 0 up to 360: below every one, or above every one.
  for (float target : {-10.0f, 400.0f}) {
    auto& rotation = make<ZoneEffectSimpleRotation>();
    rotation.Z = target;
    rotation.RotationSpeed = 2.0f;
    // Angles wrap, so a target of -10 is below every reading and the turn goes down for good; 400
    // is above every reading and the turn goes up for good.
    const float turn = target < 0.0f ? -2.0f : 2.0f;
    // 400 frames of 2 degrees make 800 degrees, more than two full turns, so the wrap at 360 is
    // crossed in both directions.
    for (int frame = 1; frame <= 400; ++frame) {
      step();
      ASSERT_TRUE(sameTurn(rotation.transform().rotation(), Transform::fromEuler({0.0f, 0.0f, turn * frame})))
          << "target " << target << ", frame " << frame;
    }
    // Removes the object before the next target is tried, so that just one rotation effect runs at
    // a time.
    GameObject::destroy(rotation.gameObject().ref());
  }
}

TEST_F(ZoneEffects, SpinTurnsAboutTheObjectsOwnVerticalAxisAtTheGamesPace) {
  auto& spin = make<ZoneEffectSpin>();
  spin.YSpin = 10.0f;
  const glm::quat tilt = Transform::fromEuler({30.0f, 0.0f, 0.0f});
  spin.transform().setLocalRotation(tilt);
  Time::setTimeScale(0.5);
  steps(3);
  // Three frames of 10 degrees at half pace give 15. Multiplying the yaw on the right turns about
  // the tilted object's own axis; on the left it would turn about the world's vertical.
  EXPECT_TRUE(sameTurn(spin.transform().rotation(), tilt * Transform::fromEuler({0.0f, 15.0f, 0.0f})));
}

TEST_F(ZoneEffects, TestPluginDrawsSomeIntUnlessTheHostControlsIt) {
  auto& plugin = make<TestPlugin>();
  // Runs four frames and reports whether SomeInt took more than one value. A single pair of frames
  // could repeat a number by chance, so one repeat does not count as standing still.
  const auto drawsAnew = [&] {
    std::vector<std::int32_t> seen;
    for (int i = 0; i < 4; ++i) {
      step();
      EXPECT_GE(plugin.SomeInt, 0);
      EXPECT_LT(plugin.SomeInt, 1000000);
      seen.push_back(plugin.SomeInt);
    }
    // unique() drops only neighbouring repeats, hence the sort: 7, 3, 7, 7 becomes 3, 7, 7, 7 and
    // then 3, 7, which is two values.
    std::sort(seen.begin(), seen.end());
    return std::unique(seen.begin(), seen.end()) - seen.begin() > 1;
  };
  EXPECT_TRUE(drawsAnew());

  // Control is tracked by parameter name: entering a zone for SomeFloat must leave SomeInt
  // changing by itself.
  plugin.ZonePluginZoneEnter("SomeFloat");
  EXPECT_FALSE(plugin.SomeIntUnderExternalControl);
  EXPECT_TRUE(drawsAnew());

  plugin.ZonePluginZoneEnter("SomeInt");
  EXPECT_TRUE(plugin.SomeIntUnderExternalControl);
  // With the flag set, the plugin no longer overwrites the field, so the host's 42 must survive
  // each of the following frames.
  plugin.SomeInt = 42;
  steps(5);
  EXPECT_EQ(plugin.SomeInt, 42);

  // Leaving for a different parameter must not release SomeInt; only an exit that names it hands
  // it back to the plugin.
  plugin.ZonePluginZoneExit("SomeFloat");
  steps(2);
  EXPECT_EQ(plugin.SomeInt, 42);
  plugin.ZonePluginZoneExit("SomeInt");
  EXPECT_FALSE(plugin.SomeIntUnderExternalControl);
  EXPECT_TRUE(drawsAnew());
}

TEST_F(ZoneEffects, DoFooLogsFooThenBar) {
  make<TestPlugin>().DoFoo("Hello, ", "zone");
  // Comparing the whole log shows that the two texts are joined into one line in argument order,
  // with nothing logged besides.
  EXPECT_EQ(log.lines(), (std::vector<LogLine>{{LogLevel::Info, "Hello, zone"}}));
}

}  // namespace
}  // namespace meridian
