// The 2D layer with ImGui alone (no window, no OpenGL): where it puts the engine's
// widgets on the screen, which it leaves to the scene, that a press reaches the game
// only through the widget, after the frame, and how its texts break into lines.

#include <gtest/gtest.h>
#include <imgui.h>

#include <cfloat>
#include <string>
#include <vector>

#include "assets/asset_builders.h"
#include "assets/encounter_screen_assets.h"
#include "assets/inventory_assets.h"
#include "core/client_logic.h"
#include "items/inventory_button_handler.h"
#include "items/inventory_instance.h"
#include "items/inventory_panel_controller.h"
#include "items/item_instance.h"
#include "platform/drawing/renderer.h"
#include "platform/drawing/text_wrap.h"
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
    io.DisplaySize = ImVec2(screen.x, screen.y);
    ImGui::NewFrame();
    layer.draw(skin, screen, false);
    ImGui::Render();
  }
  // A click: down in one frame, up in the next.
  void click(glm::vec2 at) {
    frame(at, true);
    frame(at, false);
  }
  static glm::vec2 centre(const PixelRect& r) { return (r.min + r.max) * 0.5f; }
  PixelRect placeOf(const std::string& name) const {
    std::optional<PixelRect> place = layer.placeOf(name);
    EXPECT_TRUE(place) << name << " was not drawn";
    return place.value_or(PixelRect{});
  }

  UiSkin skin;
  UiLayer layer;
  glm::vec2 screen = kScreen;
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

TEST_F(UiLayerTest, AnAnchorAtAnEdgeStaysThereOnATallScreenAndAPressedWidgetGrowsToAFingersSize) {
  skin.sprites["Go"] = {SpriteShape::Box, 130.0f, 130.0f, "Go"};
  skin.placements["GoButton"] = Placement{{-100.0f, 100.0f}, {0.5f, 0.5f}, {1.0f, -1.0f}};
  ObjectRef hud = GameObject::create("Hud");
  ObjectRef go = GameObject::create("GoButton");
  go->transform().setParent(&hud->transform(), false);
  go->addComponent<Image>().sprite = "Go";
  int pressed = 0;
  go->addComponent<Button>().onClick.push_back([&pressed] { ++pressed; });

  // 100 canvas units in from the bottom right corner, whatever the screen's shape.
  struct Case {
    glm::vec2 screen;
    float scale;
  };
  for (const Case& c : {Case{{1280.0f, 720.0f}, 1280.0f / 1920.0f}, Case{{720.0f, 1440.0f}, 720.0f / 1920.0f}}) {
    screen = c.screen;
    frame();
    const PixelRect place = placeOf("GoButton");
    expectNear(centre(place), c.screen - glm::vec2(100.0f * c.scale));
    EXPECT_NEAR(place.max.x - place.min.x, 130.0f * c.scale, 0.5f);
  }

  // Sized for a finger: 130 units are 48.75 pixels here, grown about their centre to 80.
  skin.minPressPixels = 80.0f;
  frame();
  const PixelRect grown = placeOf("GoButton");
  expectNear(centre(grown), screen - glm::vec2(37.5f));
  expectNear(grown.max - grown.min, {80.0f, 80.0f});
  // Its new edge takes the press.
  click({grown.min.x + 2.0f, grown.min.y + 2.0f});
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

// The encounter screen as the game builds it, with its inventory open on a player's stack.
TEST_F(UiLayerTest, InsideTheOpenInventoryThePageButtonsAndSlotsTakeTheirClicksAndThePanelTheRest) {
  // The switches' short names, as the game's skin gives them.
  skin.captions = {{assets::kFactionNone, "None"},
                   {assets::kFactionRed, "Red"},
                   {assets::kFactionYellow, "Yellow"},
                   {assets::kFactionBlue, "Blue"}};
  assets::registerEncounterScreenPrefabs();
  assets::mainCamera();
  assets::buildEncounterScreen();
  ClientLogic::localPlayerInventoryUID = 40;
  auto own = std::make_shared<InventoryInstance>();
  own->inventoryUID = 40;
  auto bread = std::make_shared<ItemInstance>();
  bread->name = "Traveller's Bread";
  bread->itemCount = 3;
  own->Inventory.push_back(bread);
  ClientLogic::ClientInventoryList.push_back(own);
  step();
  InventoryPanelController* inventory = InventoryPanelController::InventoryPanelControllerSingleton;
  ASSERT_TRUE(inventory);
  inventory->changePageSelected(1);
  Button& slot = *inventory->inventoryButtons.at(0)->getComponent<InventoryButtonHandler>()->inventoryButton;
  slot.gameObject().setName("BreadSlot");
  int slotPresses = 0;
  slot.onClick.push_back([&slotPresses] { ++slotPresses; });

  frame();
  frame();  // the HUD's column has its size from the second frame on
  const PixelRect panel = placeOf(assets::kInventoryPanel);
  const PixelRect hud = placeOf(assets::kEncounterScreen);
  EXPECT_GE(panel.min.x, hud.max.x) << "the panel stands clear of the HUD's column";
  EXPECT_LE(panel.max.x, kScreen.x);

  click(centre(placeOf("BreadSlot")));
  layer.act();
  EXPECT_EQ(slotPresses, 1);

  click(centre(placeOf(std::string(assets::kInventoryPagePrefix) + "3")));
  layer.act();
  EXPECT_EQ(inventory->offset, 2 * InventoryPanelController::kSlotsPerPage);
  EXPECT_TRUE(inventory->isOpen);

  // The panel's bare margin is the panel's: no press, and no tap on the world behind it.
  const glm::vec2 margin{centre(panel).x, panel.min.y + 10.0f};
  frame(margin);
  click(margin);
  EXPECT_TRUE(ImGui::GetIO().WantCaptureMouse);
  layer.act();
  EXPECT_EQ(inventory->offset, 2 * InventoryPanelController::kSlotsPerPage);
}

TEST(TextWrap, BreaksBetweenWordsAndNeverInsideOne) {
  // One unit a byte.
  const TextMeasure measure = [](std::string_view piece) { return static_cast<float>(piece.size()); };
  struct Case {
    const char* text;
    float width;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"Fire bolt", 20.0f, {"Fire bolt"}},
      {"3 Traveller's Bread", 11.0f, {"3", "Traveller's", "Bread"}},
      {"(Equipped) Rusty Sword", 12.0f, {"(Equipped)", "Rusty Sword"}},
      // Narrower than a word: the word stands whole on its line.
      {"Fallen :~8.46S", 4.0f, {"Fallen", ":~8.46S"}},
      // No width: one line, but for the text's own breaks.
      {"Frost lance", 0.0f, {"Frost lance"}},
      {"Find the Herd\nNo monsters near this place.", 0.0f, {"Find the Herd", "No monsters near this place."}},
      // Blanks at a break or a line's ends go.
      {" Cloak", 10.0f, {"Cloak"}},
      {"a  b c", 3.0f, {"a", "b c"}},
  };
  for (const Case& c : cases) EXPECT_EQ(wrapAtWords(c.text, c.width, measure), c.lines) << c.text;
}

TEST_F(UiLayerTest, TextsBreakBetweenWordsWithinTheirRectangleAndStayInsideTheScreen) {
  // A slot 84 pixels wide, one word of its label wider than that.
  ObjectRef slot = GameObject::create("Slot");
  slot->transform().setLocalPosition({300.0f, 0.0f, 0.0f});
  Image& picture = slot->addComponent<Image>();
  picture.width = 126.0f;
  picture.height = 87.0f;
  ObjectRef label = GameObject::create("SlotText");
  label->transform().setParent(&slot->transform(), false);
  label->addComponent<Text>().text = "3 Traveller's Bread";
  // A label of no rectangle of its own, and one whose anchor is past the left edge.
  ObjectRef alone = GameObject::create("Alone");
  alone->transform().setLocalPosition({0.0f, 300.0f, 0.0f});
  alone->addComponent<Text>().text = "Fallen :~8.46S";
  ObjectRef edge = GameObject::create("Edge");
  edge->transform().setLocalPosition({-950.0f, -530.0f, 0.0f});
  edge->addComponent<Text>().text = "Find the Herd: no monsters near this place.";
  // A column's text with an anchor by name, its pivot at the left: the text starts on it.
  skin.placements["Left"] = Placement{{-900.0f, 200.0f}, {0.0f, 0.5f}};
  ObjectRef hud = GameObject::create("Hud");
  hud->addComponent<Text>().text = "Health 155/155";
  ObjectRef left = GameObject::create("Left");
  left->transform().setParent(&hud->transform(), false);
  left->addComponent<Text>().text = "Warning! GPS Inaccuracy (Meters): 720.9049";

  frame();
  // 14 points on the canvas at two thirds, as the layer sizes them.
  const float line = 14.0f * (2.0f / 3.0f) * 1.6f;
  const float word = ImGui::GetFont()->CalcTextSizeA(line, FLT_MAX, 0.0f, "Traveller's").x;
  const PixelRect slotPlace = placeOf("Slot");
  ASSERT_NEAR(slotPlace.max.x - slotPlace.min.x, 84.0f, 0.5f);
  ASSERT_GT(word, 84.0f);
  const PixelRect wrapped = placeOf("SlotText");
  EXPECT_NEAR(wrapped.max.x - wrapped.min.x, word, 0.5f) << "as wide as its widest word, and no wider";
  EXPECT_NEAR(wrapped.max.y - wrapped.min.y, 3.0f * line, 0.5f);
  expectNear(centre(wrapped), centre(slotPlace));

  const PixelRect oneLine = placeOf("Alone");
  EXPECT_NEAR(oneLine.max.y - oneLine.min.y, line, 0.5f);
  expectNear(centre(oneLine), {640.0f, 160.0f});

  const PixelRect inside = placeOf("Edge");
  EXPECT_NEAR(inside.min.x, 0.0f, 0.5f);
  EXPECT_NEAR(inside.max.y, kScreen.y, 0.5f);
  EXPECT_NEAR(inside.max.y - inside.min.y, line, 0.5f);

  const PixelRect started = placeOf("Left");
  EXPECT_NEAR(started.min.x, 40.0f, 0.5f);
  EXPECT_NEAR(centre(started).y, 360.0f - 133.33f, 0.5f);
}

TEST_F(UiLayerTest, AKeptRowHoldsItsPlaceInTheColumnAndPanelsStandClearOfTheColumn) {
  skin.keptRows.insert("LevelUp");
  ObjectRef hud = GameObject::create("Hud");
  auto child = [&hud](const char* name) {
    ObjectRef object = GameObject::create(name);
    object->transform().setParent(&hud->transform(), false);
    return object;
  };
  child("Health")->addComponent<Text>().text = "Health 155/155";
  ObjectRef levelUp = child("LevelUp");
  levelUp->addComponent<Button>();
  levelUp->setActive(false);
  child("Pin")->addComponent<Button>();
  // A dialog anchored over the column, and a panel whose rectangle covers it.
  skin.placements["Dialog"] = Placement{{-900.0f, 400.0f}, {0.5f, 0.5f}};
  ObjectRef dialog = GameObject::create("Dialog");
  dialog->addComponent<Text>().text = "Points to spend: 3";
  ObjectRef bag = GameObject::create("Bag");
  auto& rectangle = bag->addComponent<Panel>();
  rectangle.x = -960.0f;
  rectangle.y = 0.0f;
  rectangle.width = 600.0f;
  rectangle.height = 540.0f;

  frame();
  frame();
  const PixelRect pin = placeOf("Pin");
  levelUp->setActive(true);
  frame();
  frame();
  const PixelRect shown = placeOf("LevelUp");
  expectNear(placeOf("Pin").min, pin.min);
  EXPECT_LT(placeOf("Health").max.y, shown.min.y);
  EXPECT_LT(shown.max.y, pin.min.y);

  const PixelRect column = placeOf("Hud");
  const PixelRect dialogPlace = placeOf("Dialog");
  EXPECT_GE(dialogPlace.min.x, column.max.x);
  EXPECT_GE(dialogPlace.min.y, 0.0f);
  const PixelRect bagPlace = placeOf("Bag");
  EXPECT_GE(bagPlace.min.x, column.max.x);
  EXPECT_NEAR(bagPlace.max.x - bagPlace.min.x, 400.0f, 0.5f) << "moved, not shrunk";

  // A panel that cannot clear the column within the screen goes as far as the screen allows.
  rectangle.width = 1900.0f;
  frame();
  EXPECT_NEAR(placeOf("Bag").max.x, kScreen.x - 8.0f, 0.5f);
}

}  // namespace
}  // namespace meridian::sdl
