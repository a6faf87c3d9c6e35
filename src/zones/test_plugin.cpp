#include "zones/test_plugin.h"

#include "platform/engine/log.h"
#include "platform/engine/random.h"

namespace meridian {

std::vector<std::string> TestPlugin::ZonePluginActivator() {
  // Each entry begins with a field name that also appears in zoneFields; change both together.
  return {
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
  };
}

std::vector<std::string> TestPlugin::ZonePluginActivatorMethods() {
  // Must be kept in step with DoFoo's name and its two parameters.
  return {"DoFoo(System.String Foo,System.String Bar)"};
}

void TestPlugin::ZonePluginZoneEnter(std::string_view Property) {
  // SomeInt is the one property with a flag, since it is the one that update changes; other names
  // are ignored.
  if (Property == "SomeInt") SomeIntUnderExternalControl = true;
}

void TestPlugin::ZonePluginZoneExit(std::string_view Property) {
  if (Property == "SomeInt") SomeIntUnderExternalControl = false;
}

void TestPlugin::DoFoo(std::string_view Foo, std::string_view Bar) { Log::info(Foo, Bar); }

std::vector<ZoneField> TestPlugin::zoneFields() {
  // The entries point into this plugin, so the list must not be used after the plugin is gone.
  // SomeEnum goes through a setter that casts the number to MyEnum.
  return {
      {"SomeInt", &SomeInt},
      {"SomeFloat", &SomeFloat},
      {"SomeBool", &SomeBool},
      {"SomeColor", &SomeColor},
      {"SomeEnum", ZoneField::EnumSetter([this](std::int32_t value) { SomeEnum = static_cast<MyEnum>(value); })},
      {"SomeTexture", &SomeTexture},
      {"SomeTexture2D", &SomeTexture2D},
      {"SomeString", &SomeString},
      {"MyVector2", &MyVector2},
      {"MyVector3", &MyVector3},
      {"MyVector4", &MyVector4},
  };
}

void TestPlugin::update() {
  if (!SomeIntUnderExternalControl) SomeInt = Random::range(0, 1000000);
}

}  // namespace meridian
