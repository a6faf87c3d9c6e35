// The 2D layer with ImGui alone (no window, no OpenGL): where it puts the engine's
// widgets on the screen, which it leaves to the scene, and that a press reaches the
// game only through the widget, after the frame.

#include <gtest/gtest.h>
#include <imgui.h>

#include "platform/drawing/renderer.h"
#include "platform/drawing/ui.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/sdl/ui_layer.h"
#include "support/engine_test.h"

namespace meridian::sdl {
namespace {

constexpr glm::vec2 kScreen{1280.0f, 720.0f};  // the 1920 x 1080 canvas at two thirds

class UiLayerTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(kScreen.x, kScreen.y);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  void TearDown() override {
    ImGui::DestroyContext();
    EngineTest::TearDown();
  }

  // One drawn frame with the mouse there, its left button as given.
  void frame(glm::vec2 mouse = {-1.0f, -1.0f}, bool down = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 30.0f;
    io.MousePos = ImVec2(mouse.x, mouse.y);
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    layer.draw(skin, kScreen, false);
    ImGui::Render();
  }
  // A click: down in one frame, up in the next.
  void click(glm::vec2 at) {
    frame(at, true);
    frame(at, false);
  }
  static glm::vec2 centre(const PixelRect& r) { return (r.min + r.max) * 0.5f; }

  UiSkin skin;
  UiLayer layer;
};

void expectNear(glm::vec2 seen, glm::vec2 wanted) {
  EXPECT_NEAR(seen.x, wanted.x, 0.5f);
  EXPECT_NEAR(seen.y, wanted.y, 0.5f);
}

TEST_F(UiLayerTest, AWidgetWithAPositionIsDrawnWhereTheCanvasPutsItAndPressedAfterTheFrame) {
  skin.sprites["Go"] = {SpriteShape::Box, 130.0f, 130.0f, "Go"};
  ObjectRef hud = GameObject::create("Hud");
  ObjectRef go = GameObject::create("GoButton");
  go->transform().setParent(&hud->transform(), false);
  go->transform().setLocalPosition({480.0f, -440.0f, 0.0f});
  go->addComponent<Image>().sprite = "Go";
  Button& button = go->addComponent<Button>();
  int pressed = 0;
  button.onClick.push_back([&pressed] { ++pressed; });

  frame();
  std::optional<PixelRect> place = layer.placeOf("GoButton");
  ASSERT_TRUE(place);
  // Centre origin, y up, two thirds: (640 + 320, 360 + 293.3), 86.7 pixels a side.
  expectNear(place->min, {960.0f - 43.33f, 653.33f - 43.33f});
  expectNear(place->max, {960.0f + 43.33f, 653.33f + 43.33f});

  click(centre(*place));
  EXPECT_EQ(pressed, 0) << "a press waits for the frame's end";
  layer.act();
  EXPECT_EQ(pressed, 1);
  layer.act();
  EXPECT_EQ(pressed, 1) << "one press, one click";

  // A button that cannot be pressed takes no click.
  button.interactable = false;
  click(centre(*place));
  layer.act();
  EXPECT_EQ(pressed, 1);
}

TEST_F(UiLayerTest, PanelsHoldTheirChildrenAndAWidgetWithoutASizeFillsItsParent) {
  ObjectRef bag = GameObject::create("Bag");
  auto& rectangle = bag->addComponent<Panel>();
  rectangle.x = -630.0f;
  rectangle.y = -350.0f;
  rectangle.width = 1260.0f;
  rectangle.height = 700.0f;
  ObjectRef slot = GameObject::create("Slot");
  slot->transform().setParent(&bag->transform(), false);
  slot->transform().setLocalPosition({315.0f, 140.0f, 0.0f});
  Image& background = slot->addComponent<Image>();
  background.width = 126.0f;
  background.height = 87.0f;
  ObjectRef icon = GameObject::create("SlotIcon");
  icon->transform().setParent(&slot->transform(), false);
  icon->addComponent<Image>();

  frame();
  std::optional<PixelRect> panel = layer.placeOf("Bag");
  ASSERT_TRUE(panel);
  expectNear(panel->min, {640.0f - 420.0f, 360.0f - 233.33f});
  expectNear(panel->max, {640.0f + 420.0f, 360.0f + 233.33f});
  std::optional<PixelRect> inSlot = layer.placeOf("Slot");
  std::optional<PixelRect> filling = layer.placeOf("SlotIcon");
  ASSERT_TRUE(inSlot && filling);
  expectNear(centre(*inSlot), {640.0f + 210.0f, 360.0f - 93.33f});
  expectNear(filling->min, inSlot->min);
  expectNear(filling->max, inSlot->max);

  // A click on the panel is the panel's, not a tap on the world behind it.
  frame({300.0f, 200.0f});
  frame({300.0f, 200.0f});
  EXPECT_TRUE(ImGui::GetIO().WantCaptureMouse);
  frame({1200.0f, 700.0f});
  frame({1200.0f, 700.0f});
  EXPECT_FALSE(ImGui::GetIO().WantCaptureMouse);
}

TEST_F(UiLayerTest, WidgetsWithoutAPlaceFlowInAColumnAndCanvasesInTheWorldAreLeftToTheScene) {
  ObjectRef hud = GameObject::create("Hud");
  auto child = [&hud](const char* name) {
    ObjectRef object = GameObject::create(name);
    object->transform().setParent(&hud->transform(), false);
    return object;
  };
  child("Health")->addComponent<Text>().text = "155/155";
  Toggle& red = child("Red")->addComponent<Toggle>();
  bool told = false;
  red.onValueChanged.push_back([&told](bool on) { told = on; });
  ObjectRef hidden = child("Hidden");
  hidden->addComponent<Text>().text = "not shown";
  hidden->setActive(false);

  // A marker's canvas: a text in a tree that has a mesh.
  ObjectRef marker = GameObject::create("Marker");
  marker->addComponent<Renderer>();
  ObjectRef canvas = GameObject::create("Canvas");
  canvas->transform().setParent(&marker->transform(), false);
  canvas->addComponent<Text>().text = "Grey Wolf";

  frame();
  std::optional<PixelRect> health = layer.placeOf("Health");
  std::optional<PixelRect> toggle = layer.placeOf("Red");
  ASSERT_TRUE(health && toggle);
  EXPECT_LT(health->max.x, kScreen.x / 2);
  EXPECT_LT(health->max.y, toggle->min.y + 1.0f) << "in creation order, down the column";
  EXPECT_FALSE(layer.placeOf("Hidden"));
  EXPECT_FALSE(layer.placeOf("Canvas"));

  frame();  // a column sized to its content shows from its second frame on
  click(centre(*toggle));
  EXPECT_FALSE(red.isOn());
  layer.act();
  EXPECT_TRUE(red.isOn());
  EXPECT_TRUE(told);
}

}  // namespace
}  // namespace meridian::sdl
