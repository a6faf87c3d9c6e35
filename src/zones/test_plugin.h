#pragma once
// The sample zone plugin: one parameter of every kind a host can write, a method the
// host may call, and a parameter that stops changing by itself while the host
// controls it.

#include "zones/zone_plugin.h"

namespace meridian {

class TestPlugin : public ZonePlugin {
 public:
  enum class MyEnum : std::int32_t { val1 = 1, val2 = 2, val3 = 3 };

  // Drawn anew every frame unless the host controls it.
  std::int32_t SomeInt = 0;
  float SomeFloat = 0.0f;
  std::string SomeString;
  bool SomeBool = false;
  // Picture references: the names of the pictures.
  std::string SomeTexture;
  std::string SomeTexture2D;
  MyEnum SomeEnum = MyEnum::val1;
  glm::vec2 MyVector2{0.0f};
  glm::vec3 MyVector3{0.0f};
  glm::vec4 MyVector4{0.0f};
  Color SomeColor = Color::white();
  bool SomeIntUnderExternalControl = false;

  static std::vector<std::string> ZonePluginActivator();
  static std::vector<std::string> ZonePluginActivatorMethods();

  void ZonePluginZoneEnter(std::string_view Property) override;
  void ZonePluginZoneExit(std::string_view Property) override;
  // The sample method: logs Foo followed directly by Bar.
  void DoFoo(std::string_view Foo, std::string_view Bar);

  std::string_view zonePluginName() const override { return "TestPlugin"; }
  std::vector<std::string> zoneDescriptors() const override { return ZonePluginActivator(); }
  std::vector<std::string> zoneMethods() const override { return ZonePluginActivatorMethods(); }
  std::vector<ZoneField> zoneFields() override;

 protected:
  void update() override;
};

}  // namespace meridian
