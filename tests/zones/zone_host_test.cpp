// The zone host: descriptors read, values checked and written, control handed over.

#include "zones/zone_host.h"

#include <gtest/gtest.h>

#include "assets/client_assets.h"
#include "platform/drawing/render_settings.h"
#include "platform/drawing/renderer.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene_manager.h"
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

using Type = ZoneParameter::Type;
using Value = ZoneParameter::Value;

// The descriptor of the named TestPlugin parameter.
ZoneParameter testParameter(std::string_view name) {
  for (const std::string& d : TestPlugin::ZonePluginActivator()) {
    // The bar is part of the prefix so that one name cannot match a longer one: "SomeTexture|"
    // skips the descriptor of SomeTexture2D, which "SomeTexture" alone would also match.
    if (d.starts_with(std::string(name) + "|")) return ZoneParameter::parse(d);
  }
  // A misspelt name stops the test with that name in the message, instead of handing back an empty
  // parameter that the checks would then run against.
  throw std::runtime_error("no TestPlugin parameter " + std::string(name));
}

TEST(ZoneParameterDescriptor, ReadsTheSixFields) {
  ZoneParameter gameTime = ZoneParameter::parse(ZoneEffectGameTime::ZonePluginActivator().at(0));
  EXPECT_EQ(gameTime.name, "GameTime");
  EXPECT_EQ(gameTime.type, Type::Single);
  // The bound is held as the float nearest to the text, widened to double, so it equals 0.1f and
  // not the double 0.1. The same goes for -19.81 below. 2.0 is exact in both types and needs no
  // cast.
  EXPECT_EQ(gameTime.lowest, static_cast<double>(0.1f));
  EXPECT_EQ(gameTime.highest, 2.0);
  // The text of the bound is kept beside its number, since the widened 0.1f is no longer exactly
  // 0.1.
  EXPECT_EQ(gameTime.lowestText, "0.1");
  EXPECT_EQ(gameTime.flag, "1");
  EXPECT_EQ(gameTime.description, "Game Speed");

  ZoneParameter gravity = ZoneParameter::parse(ZoneEffectGravity::ZonePluginActivator().at(0));
  EXPECT_EQ(gravity.lowest, static_cast<double>(-19.81f));
  EXPECT_EQ(gravity.description, "Adjusts the overall powere of vertical gravity.");

  // An enum's type field carries its values as well. They are read as number and name pairs in the
  // order listed, with the quotes removed, while typeText keeps the field as written.
  ZoneParameter someEnum = testParameter("SomeEnum");
  EXPECT_EQ(someEnum.type, Type::Enum);
  EXPECT_EQ(someEnum.typeText, "Enum{1='val1',2='val2',3='val3'}");
  EXPECT_EQ(someEnum.enumValues, (std::vector<ZoneParameter::EnumValue>{{1, "val1"}, {2, "val2"}, {3, "val3"}}));

  const std::vector<std::pair<std::string_view, Type>> types{
      {"SomeInt", Type::Int32},     {"SomeFloat", Type::Single},    {"SomeBool", Type::Boolean},
      {"SomeColor", Type::Color},   {"SomeTexture", Type::Texture}, {"SomeTexture2D", Type::Texture2D},
      {"SomeString", Type::String}, {"MyVector2", Type::Vector2},   {"MyVector3", Type::Vector3},
      {"MyVector4", Type::Vector4}};
  for (const auto& [name, type] : types) EXPECT_EQ(testParameter(name).type, type) << name;
  // Commas and dots inside a description are ordinary text; it comes through whole.
  EXPECT_EQ(testParameter("SomeInt").description, "This is SomeInt, it is responsible for doing XYZ...");
}

TEST(ZoneParameterDescriptor, RefusesMalformedDescriptors) {
  // The rows vary a few well-formed descriptors such as "A|System.Single|0|1|1|d", mostly by one
  // defect each, so a row that fails points to the rule that was lost. NaN needs a rule of its
  // own: it compares false with everything, so a check for lowest above highest would let it
  // through.
  for (const char* bad : {
           "A|System.Single|0|1|1",              // five fields
           "A|System.Single|0|1|1|d|e",          // seven
           "|System.Single|0|1|1|d",             // no name
           "A|System.Double|0|1|1|d",            // no such type
           "A|system.single|0|1|1|d",            // type names are exact
           "A|System.Single|2|1|1|d",            // lowest above highest
           "A|System.Single|x|1|1|d",            // bound not a number
           "A|System.Single|0|NaN|1|d",          //
           "A|System.Int32|0.5|1|1|d",           // integer bounds are integers
           "A|Enum{}|0|1|1|d",                   // no values
           "A|Enum{1=val1}|0|1|1|d",             // unquoted name
           "A|Enum{1='val1',1='val2'}|0|1|1|d",  // a number twice
           "A|Enum{1='a',2='a'}|0|1|1|d",        // a name twice
           "A|Enum{x='a'}|0|1|1|d",              // not a number
           "A|Enum{1='a',}|0|1|1|d",             // an empty pair
           "A|Enum{1='a'|0|1|1|d",               // unclosed
           "A|Enum{1=''}|0|1|1|d",               // an empty name
       }) {
    EXPECT_THROW(ZoneParameter::parse(bad), ZoneError) << bad;
  }
}

TEST(ZoneParameterValue, ReadsWhatFitsAndRefusesTheRest) {
  struct Case {
    ZoneParameter parameter;
    const char* text;
    // Equality of two values covers the type held as well as its content, so the expected type is
    // spelled out: 100 read as a float would not match std::int32_t{100}.
    std::optional<Value> expected;  // none: refused
  };
  const ZoneParameter gameTime = ZoneParameter::parse(ZoneEffectGameTime::ZonePluginActivator().at(0));
  const ZoneParameter gravity = ZoneParameter::parse(ZoneEffectGravity::ZonePluginActivator().at(0));
  // Rows sit on both sides of each limit: for GameTime, 0.1 and 2 are read while 0.09 and 2.01 are
  // refused. 99999999999 does not fit 32 bits and must be refused, not wrapped. Empty text is a
  // valid string but not a number, and an empty component, as in "1,,3,4", does not count as zero.
  // Strings keep bars, commas and equals signs untouched.
  const std::vector<Case> cases{
      {gameTime, "0.5", 0.5f},
      {gameTime, "0.1", 0.1f},  // the bounds belong to the range
      {gameTime, "2", 2.0f},
      {gameTime, "0.09", std::nullopt},
      {gameTime, "2.01", std::nullopt},
      {gameTime, "fast", std::nullopt},
      {gameTime, "", std::nullopt},
      {gameTime, "NaN", std::nullopt},
      {gameTime, "Infinity", std::nullopt},
      {gravity, "-9.81", -9.81f},
      {gravity, "-19.81", -19.81f},
      {gravity, "-19.82", std::nullopt},
      {testParameter("SomeInt"), "100", std::int32_t{100}},
      {testParameter("SomeInt"), "0", std::int32_t{0}},
      {testParameter("SomeInt"), "101", std::nullopt},
      {testParameter("SomeInt"), "-1", std::nullopt},
      {testParameter("SomeInt"), "1.5", std::nullopt},
      {testParameter("SomeInt"), "99999999999", std::nullopt},
      {testParameter("SomeFloat"), "20", 20.0f},
      {testParameter("SomeFloat"), "7", 7.0f},
      {testParameter("SomeBool"), "True", Value(std::in_place_type<bool>, true)},
      {testParameter("SomeBool"), "false", Value(std::in_place_type<bool>, false)},
      {testParameter("SomeBool"), "1", Value(std::in_place_type<bool>, true)},
      {testParameter("SomeBool"), "0", Value(std::in_place_type<bool>, false)},
      {testParameter("SomeBool"), "yes", std::nullopt},
      {testParameter("SomeBool"), "2", std::nullopt},
      {testParameter("SomeColor"), "1,0.5,0,0.25", Color{1.0f, 0.5f, 0.0f, 0.25f}},
      {testParameter("SomeColor"), "1,1,1", std::nullopt},
      {testParameter("SomeColor"), "1,1,1,1.5", std::nullopt},
      {testParameter("SomeColor"), "1,1,-0.1,1", std::nullopt},
      {testParameter("SomeColor"), "1,1,1,x", std::nullopt},
      {testParameter("SomeEnum"), "2", std::int32_t{2}},
      {testParameter("SomeEnum"), "val3", std::int32_t{3}},
      {testParameter("SomeEnum"), "0", std::nullopt},  // the descriptor's 0..1 does not list the values
      {testParameter("SomeEnum"), "4", std::nullopt},
      {testParameter("SomeEnum"), "val4", std::nullopt},
      {testParameter("SomeEnum"), "'val1'", std::nullopt},
      {testParameter("SomeString"), "", std::string()},
      {testParameter("SomeString"), "a|b, c=d", std::string("a|b, c=d")},
      {testParameter("SomeTexture"), "Textures/Stone", std::string("Textures/Stone")},
      {testParameter("MyVector2"), "1,2", glm::vec2(1.0f, 2.0f)},
      {testParameter("MyVector2"), "1,2,3", std::nullopt},
      {testParameter("MyVector3"), "1,-2,3.5", glm::vec3(1.0f, -2.0f, 3.5f)},
      {testParameter("MyVector3"), "1,NaN,3", std::nullopt},
      {testParameter("MyVector4"), "1,2,3,4", glm::vec4(1.0f, 2.0f, 3.0f, 4.0f)},
      {testParameter("MyVector4"), "1,,3,4", std::nullopt},
  };
  for (const Case& c : cases) {
    // All rows share the same two checks, so the trace is what tells which parameter and text
    // failed.
    SCOPED_TRACE(c.parameter.name + " = \"" + c.text + "\"");
    if (c.expected) {
      EXPECT_EQ(c.parameter.read(c.text), *c.expected);
    } else {
      EXPECT_THROW(c.parameter.read(c.text), ZoneError);
    }
  }
}

TEST(ZoneParameterValue, ARefusalNamesWhatFits) {
  // Turns the outcome into text, so that a value wrongly let through shows up as "accepted" in the
  // comparison. Exceptions other than ZoneError are not caught and fail the test.
  const auto refusal = [](const ZoneParameter& p, const char* text) {
    try {
      p.read(text);
    } catch (const ZoneError& e) {
      return std::string(e.what());
    }
    return std::string("accepted");
  };
  // The message gives the parameter's name, what it takes, and the rejected text in quotes. The
  // limits read 0.1 and 2, as a user would type them, not as the widened float.
  EXPECT_EQ(refusal(ZoneParameter::parse(ZoneEffectGameTime::ZonePluginActivator().at(0)), "5"),
            "GameTime takes a number from 0.1 to 2, not \"5\"");
  EXPECT_EQ(refusal(testParameter("SomeInt"), "abc"), "SomeInt takes a whole number from 0 to 100, not \"abc\"");
  // For an enum the message lists the pairs and leaves out the descriptor's range of 0 to 1, which
  // plays no part in what is accepted.
  EXPECT_EQ(refusal(testParameter("SomeEnum"), "9"),
            "SomeEnum takes one of 1='val1', 2='val2', 3='val3' (the number or the name), not \"9\"");
  EXPECT_EQ(refusal(testParameter("SomeColor"), "red"),
            "SomeColor takes a colour R,G,B,A of four numbers from 0 to 1, not \"red\"");
}

class ZoneHostTest : public testing::EngineTest {
 protected:
  // Each call creates a new object, so two plugins made here never share one, even under the same
  // default name. The reference is good only while that object lives.
  template <class T>
  static T& make(const char* name = "Zone") {
    return GameObject::create(name)->addComponent<T>();
  }
  // Asks the host afresh on each call, so the names reflect the scene at that moment.
  static std::vector<std::string_view> pluginNames() {
    std::vector<std::string_view> names;
    for (ZonePlugin* p : ZoneHost::plugins()) names.push_back(p->zonePluginName());
    return names;
  }
  // The message of the refused write, or "written" if the host took the value, so a missing
  // refusal fails as a plain text mismatch.
  static std::string refusal(ZoneHost& host, const char* name, const char* value) {
    try {
      host.write(name, value);
    } catch (const ZoneError& e) {
      return e.what();
    }
    return "written";
  }
};

// Five plugins are made and three must drop out, each for its own reason: an inactive object, a
// disabled component and a destroyed object.
TEST_F(ZoneHostTest, FindsThePluginsAtWorkInCreationOrder) {
  make<ZoneEffectSpin>();
  make<TestPlugin>("Off").gameObject().setActive(false);
  auto& gone = make<ZoneEffectGravity>();
  make<ZoneEffectGameTime>().setEnabled(false);
  make<ZoneEffectGlobalLight>();
  step();
  // No frame runs between this and the check, so a destroyed plugin has to leave the list at once.
  GameObject::destroy(gone.gameObject().ref());
  EXPECT_EQ(pluginNames(), (std::vector<std::string_view>{"ZoneEffectSpin", "ZoneEffectGlobalLight"}));

  std::vector<ZonePluginListing> listed = ZoneHost::describe();
  // Stops the test here on a wrong size, because the lines below index into the list.
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1].plugin, "ZoneEffectGlobalLight");
  EXPECT_EQ(listed[1].object, "Zone");
  EXPECT_EQ(listed[1].descriptors, ZoneEffectGlobalLight::ZonePluginActivator());
  // A plugin without parameters is still listed, with no descriptors.
  EXPECT_TRUE(listed[0].descriptors.empty());
}

// No frame is stepped, so the checks see exactly what the writes left in the fields, before the
// plugin has a turn to change them.
TEST_F(ZoneHostTest, WritesEveryKindOfField) {
  auto& plugin = make<TestPlugin>();
  ZoneHost host;
  host.write("SomeInt", "17");
  host.write("SomeFloat", "2.5");
  host.write("SomeBool", "True");
  host.write("SomeColor", "0.1,0.2,0.3,0.4");
  host.write("SomeEnum", "val2");
  host.write("SomeTexture", "Textures/Stone");
  host.write("SomeTexture2D", "Textures/Grass");
  host.write("SomeString", "hello, zone");
  host.write("MyVector2", "1,2");
  host.write("MyVector3", "1,2,3");
  host.write("MyVector4", "1,2,3,4");
  EXPECT_EQ(plugin.SomeInt, 17);
  EXPECT_EQ(plugin.SomeFloat, 2.5f);
  EXPECT_TRUE(plugin.SomeBool);
  EXPECT_EQ(plugin.SomeColor, (Color{0.1f, 0.2f, 0.3f, 0.4f}));
  EXPECT_EQ(plugin.SomeEnum, TestPlugin::MyEnum::val2);
  EXPECT_EQ(plugin.SomeTexture, "Textures/Stone");
  EXPECT_EQ(plugin.SomeTexture2D, "Textures/Grass");
  EXPECT_EQ(plugin.SomeString, "hello, zone");
  EXPECT_EQ(plugin.MyVector2, glm::vec2(1, 2));
  EXPECT_EQ(plugin.MyVector3, glm::vec3(1, 2, 3));
  EXPECT_EQ(plugin.MyVector4, glm::vec4(1, 2, 3, 4));
  // The enum was set by name above; this goes through the number and must reach the same field.
  host.write("SomeEnum", "3");
  EXPECT_EQ(plugin.SomeEnum, TestPlugin::MyEnum::val3);
}

// Guards against a descriptor that promises a parameter the host cannot write. A new parameter on
// one of these plugins is covered without changing the test, as long as the sample below suits its
// type.
TEST_F(ZoneHostTest, EveryDescribedParameterHasItsField) {
  make<ZoneEffectGameTime>();
  make<ZoneEffectGlobalLight>();
  make<ZoneEffectGravity>();
  make<TestPlugin>();
  ZoneHost host;
  for (ZonePlugin* plugin : ZoneHost::plugins()) {
    for (const std::string& descriptor : plugin->zoneDescriptors()) {
      ZoneParameter p = ZoneParameter::parse(descriptor);
      // The lowest bound belongs to the range, so it serves as a sample for numbers, and strings
      // accept it as text. An enum cannot use it: SomeEnum's lowest is 0, which is not among its
      // values, so the first name is taken. Flags, colours and vectors get samples in their own
      // form, and zeros also lie within a colour's 0 to 1.
      std::string sample = p.type == Type::Enum ? p.enumValues.front().name : p.lowestText;
      if (p.type == Type::Boolean) sample = "True";
      if (p.type == Type::Color || p.type == Type::Vector4) sample = "0,0,0,0";
      if (p.type == Type::Vector3) sample = "0,0,0";
      if (p.type == Type::Vector2) sample = "0,0";
      EXPECT_NO_THROW(host.write(p.name, sample)) << descriptor;
    }
  }
}

TEST_F(ZoneHostTest, RefusesWithoutTouchingAnything) {
  auto& plugin = make<TestPlugin>();
  auto& gameTime = make<ZoneEffectGameTime>();
  ZoneHost host;
  EXPECT_EQ(refusal(host, "SomeInt", "101"), "SomeInt takes a whole number from 0 to 100, not \"101\"");
  EXPECT_FALSE(plugin.SomeIntUnderExternalControl);  // not told either
  EXPECT_EQ(refusal(host, "GameTime", "0"), "GameTime takes a number from 0.1 to 2, not \"0\"");
  // Still the value it had before the refused write.
  EXPECT_EQ(gameTime.GameTime, 1.0f);
  EXPECT_EQ(refusal(host, "MyVector3", "1,2"), "MyVector3 takes three numbers X,Y,Z, not \"1,2\"");
  EXPECT_EQ(plugin.MyVector3, glm::vec3(0.0f));
  // An unknown name is answered with the names that would work, plugin by plugin in creation order
  // and, within a plugin, in the order of its descriptors.
  EXPECT_EQ(refusal(host, "X", "10"),
            "no zone parameter \"X\" in the scene; it has SomeInt, SomeFloat, SomeBool, SomeColor, SomeEnum, "
            "SomeTexture, SomeTexture2D, SomeString, MyVector2, MyVector3, MyVector4, GameTime");

  GameObject::destroy(plugin.gameObject().ref());
  GameObject::destroy(gameTime.gameObject().ref());
  // The same host found GameTime a moment ago. It has to look at the scene again on each write and
  // not rely on plugins it met earlier; an empty scene has its own wording.
  EXPECT_EQ(refusal(host, "GameTime", "1"), "no zone parameter \"GameTime\" in the scene, which has none");
}

TEST_F(ZoneHostTest, TakesControlOnceAndGivesItBack) {
  auto& first = make<TestPlugin>();
  auto& second = make<TestPlugin>();
  step();
  {
    // The inner block sets the host's lifetime: it ends while the second plugin is still there,
    // which is what the checks after the block depend on.
    ZoneHost host;
    host.write("SomeInt", "42");
    // SomeInt is written twice but released once below, and that one release must end the control:
    // writes are not counted.
    host.write("SomeInt", "43");
    host.write("SomeFloat", "3");
    // The values have to survive several frames of the plugins' own running, which changes SomeInt
    // once control is given back, as the last check shows.
    steps(3);
    // Both plugins declare the same names, so one write reaches the two of them.
    for (TestPlugin* p : {&first, &second}) {
      EXPECT_TRUE(p->SomeIntUnderExternalControl);
      EXPECT_EQ(p->SomeInt, 43);
      EXPECT_EQ(p->SomeFloat, 3.0f);
    }
    // Control is held per parameter: giving up SomeFloat leaves SomeInt held.
    host.release("SomeFloat");
    EXPECT_TRUE(first.SomeIntUnderExternalControl);
    host.release("SomeInt");
    EXPECT_FALSE(first.SomeIntUnderExternalControl);
    EXPECT_FALSE(second.SomeIntUnderExternalControl);

    // A released parameter can be taken again by simply writing to it.
    host.write("SomeInt", "5");
    EXPECT_TRUE(second.SomeIntUnderExternalControl);
    // Destroyed while SomeInt is still held, so the host must pass over it when it ends. The
    // reference is not used after this.
    GameObject::destroy(first.gameObject().ref());
  }
  // The host's end gives back what it still held, to the plugins still there.
  EXPECT_FALSE(second.SomeIntUnderExternalControl);
  step();
  // Free again, the plugin has moved SomeInt away from the written 5 within one frame.
  EXPECT_NE(second.SomeInt, 5);
}

TEST_F(ZoneHostTest, AWrittenValueTakesEffectOnTheNextFrame) {
  auto& gameTime = make<ZoneEffectGameTime>();
  step();
  ZoneHost host;
  host.write("GameTime", "0.5");
  // The field changes at once, but the time scale stays at 1 until the plugin runs in the next
  // frame. 0.5 is exact as float and double, so the comparisons can be exact.
  EXPECT_EQ(gameTime.GameTime, 0.5f);
  EXPECT_EQ(Time::timeScale(), 1.0);
  step();
  EXPECT_EQ(Time::timeScale(), 0.5);
}

TEST_F(ZoneHostTest, TheGameSceneCarriesOneOfEachPlugin) {
  assets::registerClientAssets();
  SceneManager::loadScene(assets::kEncounter);
  // The list is exact in both content and order, so adding, removing or reordering plugins in the
  // scene means changing it here.
  EXPECT_EQ(pluginNames(),
            (std::vector<std::string_view>{"ZoneEffectGameTime", "ZoneEffectGlobalLight", "ZoneEffectGravity",
                                           "TestPlugin", "ZoneEffectSimpleRotation", "ZoneEffectSpin"}));
  // The two that move their object each have a visible object of their own.
  for (ZonePlugin* plugin : ZoneHost::plugins()) {
    // Having no descriptors is what marks a plugin for these checks. One that moves its object and
    // also gains a parameter would be skipped here.
    if (!plugin->zoneDescriptors().empty()) continue;
    // Exactly one zone plugin on the object, so its movement cannot carry another plugin along.
    EXPECT_EQ(plugin->gameObject().getComponents<ZonePlugin>().size(), 1u) << plugin->zonePluginName();
    EXPECT_NE(plugin->gameObject().getComponent<Renderer>(), nullptr) << plugin->zonePluginName();
  }
  const auto* spin = GameObject::find("SpinningOrnament")->getComponent<ZoneEffectSpin>();
  ASSERT_NE(spin, nullptr);
  // Held by value: a reference to the live rotation could end up being compared with itself.
  const glm::quat before = spin->transform().rotation();
  steps(3);
  EXPECT_NE(spin->transform().rotation(), before);
  // The scene's own values change nothing of the world.
  EXPECT_EQ(Time::timeScale(), 1.0);
  // Checked after three frames, when the effects have had their turn to apply the values set in
  // the scene.
  EXPECT_EQ(Physics::gravity(), glm::vec3(0.0f, -9.81f, 0.0f));
  EXPECT_EQ(RenderSettings::ambientIntensity(), RenderSettings::kDefaultAmbientIntensity);
}

}  // namespace
}  // namespace meridian
