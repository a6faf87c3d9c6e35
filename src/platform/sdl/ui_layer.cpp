#include "platform/sdl/ui_layer.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/drawing/ui.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/gl/scene_renderer.h"

namespace meridian::sdl {
namespace {

constexpr float kPi = 3.14159265f;
// Canvas sizes of widgets that say none of their own.
constexpr glm::vec2 kButtonSize{120.0f, 80.0f};
constexpr glm::vec2 kToggleSize{60.0f, 60.0f};
constexpr glm::vec2 kFieldSize{400.0f, 60.0f};
// A bar in a column, in pixels.
constexpr glm::vec2 kBarPixels{260.0f, 14.0f};
// A widget that cannot be pressed is drawn this much darker.
constexpr float kDisabledShade = 0.45f;

// A rectangle on the canvas, y up.
struct CanvasRect {
  glm::vec2 min{0.0f};
  glm::vec2 max{0.0f};
  bool empty() const { return max.x <= min.x || max.y <= min.y; }
  static CanvasRect around(glm::vec2 centre, glm::vec2 size) { return {centre - size * 0.5f, centre + size * 0.5f}; }
};

// A press kept for after the frame: the object by handle, since it may go first.
struct Hit {
  ObjectRef object;
  PixelRect place;
};

ImU32 packed(Color c, float shade = 1.0f) {
  return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r * shade, c.g * shade, c.b * shade, c.a));
}

Color times(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

ImVec2 im(glm::vec2 v) { return {v.x, v.y}; }

template <class T>
T* widgetOf(const GameObject& object) {
  T* found = object.getComponent<T>();
  return found && found->enabled() ? found : nullptr;
}

bool isBar(const Image& image) { return image.material.hasFloat("_Fill"); }

class Walk {
 public:
  Walk(const UiSkin& skin, glm::vec2 screen, std::map<std::string, PixelRect>& drawn)
      : skin_(skin),
        screen_(screen),
        scale_(std::min(screen.x / skin.canvas.x, screen.y / skin.canvas.y)),
        back_(ImGui::GetBackgroundDrawList()),
        drawn_(drawn) {}

  // One top-level object: its column of widgets, and those that have a place.
  void root(GameObject& object) {
    const Placement* placement = placementOf(object);
    glm::vec2 anchor = placement ? placement->at : glm::vec2(0.0f);
    if (!placement && placedHere(object)) {
      placed(object, glm::vec2(0.0f), {});
      return;
    }
    if (!hasColumnContent(object, placement != nullptr)) {
      column(object, anchor, false);
      return;
    }
    char name[48];
    std::snprintf(name, sizeof name, "##column%p", static_cast<void*>(&object));
    if (placement) {
      ImGui::SetNextWindowPos(im(toPixels(anchor)), ImGuiCond_Always,
                              ImVec2(placement->pivot.x, 1.0f - placement->pivot.y));
    } else {
      ImGui::SetNextWindowPos(ImVec2(8.0f, nextColumnTop_), ImGuiCond_Always);
    }
    ImGui::Begin(name, nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove);
    column(object, anchor, true);
    if (!placement) nextColumnTop_ += ImGui::GetWindowSize().y + 8.0f;
    ImGui::End();
  }

  // The hit areas of the placed buttons, switches and fields, above everything drawn.
  void hitAreas(std::function<void()>& pending) {
    for (const Hit& hit : hits_) {
      if (!hit.object) continue;
      GameObject& object = *hit.object;
      char name[48];
      std::snprintf(name, sizeof name, "##hit%p", static_cast<void*>(&object));
      ImGui::SetNextWindowPos(im(hit.place.min));
      ImGui::SetNextWindowSize(im(hit.place.max - hit.place.min));
      ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
      ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1.0f, 1.0f));
      ImGui::Begin(name, nullptr,
                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                       ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove |
                       ImGuiWindowFlags_NoBringToFrontOnFocus);
      const ImVec2 size = im(hit.place.max - hit.place.min);
      if (InputField* field = widgetOf<InputField>(object)) {
        ImGui::SetNextItemWidth(size.x);
        inputField(object, *field);
      } else if (Toggle* toggle = widgetOf<Toggle>(object)) {
        toggleBox(object, *toggle, pending);
      } else if (Button* button = widgetOf<Button>(object)) {
        if (ImGui::InvisibleButton("##press", size) && button->canBePressed()) {
          pending = pressOf(hit.object);
        }
        if (ImGui::IsItemHovered() && button->canBePressed()) {
          ImGui::GetWindowDrawList()->AddRect(im(hit.place.min), im(hit.place.max), IM_COL32(255, 255, 255, 200), 4.0f,
                                              0, 2.0f);
        }
      }
      ImGui::End();
      ImGui::PopStyleVar(2);
    }
  }

  void columnPresses(std::function<void()>& pending) {
    if (columnPress_) pending = std::move(columnPress_);
  }

 private:
  const Placement* placementOf(const GameObject& object) const {
    auto found = skin_.placements.find(object.name());
    return found == skin_.placements.end() ? nullptr : &found->second;
  }
  const SpriteStyle* styleOf(const Image& image) const {
    auto found = skin_.sprites.find(image.sprite);
    return found == skin_.sprites.end() ? nullptr : &found->second;
  }
  std::string captionOf(const GameObject& object) const {
    auto found = skin_.captions.find(object.name());
    return found == skin_.captions.end() ? std::string() : found->second;
  }
  // The text a button's picture stands for (an ability's name), or none.
  std::string spriteCaptionOf(const GameObject& object) const {
    const Image* image = widgetOf<Image>(object);
    const SpriteStyle* style = image ? styleOf(*image) : nullptr;
    return style ? style->caption : std::string();
  }
  Color tintOf(const GameObject& object) const {
    auto found = skin_.tints.find(object.name());
    return found == skin_.tints.end() ? Color::white() : found->second;
  }

  glm::vec2 toPixels(glm::vec2 canvas) const {
    return {screen_.x * 0.5f + canvas.x * scale_, screen_.y * 0.5f - canvas.y * scale_};
  }
  PixelRect toPixels(const CanvasRect& rect) const {
    return {toPixels(glm::vec2(rect.min.x, rect.max.y)), toPixels(glm::vec2(rect.max.x, rect.min.y))};
  }
  void note(const GameObject& object, PixelRect place) { drawn_[object.name()] = place; }

  static glm::vec2 ownOffset(const GameObject& object) {
    glm::vec3 local = object.transform().localPosition();
    return {local.x, local.y};
  }
  // Has a place of its own on the canvas: an anchored position, a rectangle or an anchor by name.
  bool placedHere(const GameObject& object) const {
    if (placementOf(object)) return true;
    if (ownOffset(object) != glm::vec2(0.0f)) return true;
    const Panel* panel = widgetOf<Panel>(object);
    return panel && panel->width > 0.0f && panel->height > 0.0f;
  }

  bool drawsInColumn(const GameObject& object) const {
    if (widgetOf<InputField>(object) || widgetOf<Button>(object) || widgetOf<Toggle>(object)) return true;
    if (const Text* text = widgetOf<Text>(object); text && !text->text.empty()) return true;
    if (const Image* image = widgetOf<Image>(object)) {
      const SpriteStyle* style = styleOf(*image);
      return !(style && style->shape == SpriteShape::Screen);
    }
    return false;
  }
  // A top-level object's anchor by name is where its column stands.
  bool hasColumnContent(const GameObject& object, bool top = false) const {
    if (!object.activeSelf() || object.isDestroyed() || (!top && placedHere(object))) return false;
    if (drawsInColumn(object)) return true;
    for (const Transform* child : object.transform().children()) {
      if (hasColumnContent(child->gameObject())) return true;
    }
    return false;
  }

  // --- the column --------------------------------------------------------------

  void column(GameObject& object, glm::vec2 anchor, bool inWindow) {
    if (!object.activeSelf() || object.isDestroyed()) return;
    if (placedHere(object) && !(placementOf(object) && object.transform().parent() == nullptr)) {
      const Placement* placement = placementOf(object);
      placed(object, placement ? placement->at - ownOffset(object) : anchor, {});
      return;
    }
    bool labelled = false;
    if (inWindow) labelled = columnItem(object);
    for (const Transform* child : object.transform().children()) {
      // A button's own texts are its label.
      if (labelled && widgetOf<Text>(child->gameObject())) continue;
      column(child->gameObject(), anchor, inWindow);
    }
  }

  // Returns whether the object's child texts went into its label.
  bool columnItem(GameObject& object) {
    ImGui::PushID(&object);
    bool labelled = false;
    const bool toggle = widgetOf<Toggle>(object) != nullptr;
    if (toggle && lastWasToggle_) ImGui::SameLine();
    lastWasToggle_ = toggle;
    if (InputField* field = widgetOf<InputField>(object)) {
      ImGui::SetNextItemWidth(300.0f);
      inputField(object, *field);
      note(object);
    } else if (Toggle* t = widgetOf<Toggle>(object)) {
      toggleBox(object, *t, columnPress_);
      note(object);
    } else if (Button* button = widgetOf<Button>(object)) {
      std::string label = captionOf(object);
      if (label.empty()) label = childText(object);
      if (label.empty()) label = spriteCaptionOf(object);
      if (label.empty()) label = object.name();
      labelled = true;
      const bool pressable = button->canBePressed();
      ImGui::BeginDisabled(!pressable);
      if (ImGui::Button(label.c_str()) && pressable) columnPress_ = pressOf(object.ref());
      ImGui::EndDisabled();
      note(object);
    } else if (Image* image = widgetOf<Image>(object)) {
      columnImage(object, *image);
    }
    if (Text* text = widgetOf<Text>(object); text && !text->text.empty() && !widgetOf<Button>(object)) {
      const std::string caption = captionOf(object);
      const std::string shown = caption.empty() ? text->text : caption + " " + text->text;
      ImGui::SetWindowFontScale(std::max(0.8f, static_cast<float>(text->fontSize) / 14.0f));
      ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(text->color.r, text->color.g, text->color.b, text->color.a));
      ImGui::TextUnformatted(shown.c_str());
      ImGui::PopStyleColor();
      ImGui::SetWindowFontScale(1.0f);
      note(object);
      lastWasToggle_ = false;
    }
    ImGui::PopID();
    return labelled;
  }

  void note(const GameObject& object) {
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    note(object, {{min.x, min.y}, {max.x, max.y}});
  }

  void columnImage(const GameObject& object, const Image& image) {
    const SpriteStyle* style = styleOf(image);
    if (style && style->shape == SpriteShape::Screen) {
      screenImage(object, image);
      return;
    }
    const Color colour = times(image.color, tintOf(object));
    if (isBar(image)) {
      ImGui::Dummy(im(kBarPixels));
      const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
      bar(image, colour, {{min.x, min.y}, {max.x, max.y}}, ImGui::GetWindowDrawList());
      note(object);
      return;
    }
    const glm::vec2 size =
        image.width > 0.0f && image.height > 0.0f ? glm::vec2(image.width, image.height) : glm::vec2(20.0f);
    ImGui::Dummy(im(size));
    ImGui::GetWindowDrawList()->AddRectFilled(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), packed(colour));
    note(object);
  }

  std::string childText(const GameObject& object) const {
    for (const Transform* child : object.transform().children()) {
      const GameObject& c = child->gameObject();
      if (!c.activeSelf()) continue;
      if (const Text* text = widgetOf<Text>(c); text && !text->text.empty()) return text->text;
    }
    return {};
  }

  // --- placed widgets ----------------------------------------------------------

  // `parentAnchor` is where the parent's anchored position points; `parentRect` the
  // parent's rectangle, which a widget without a size or a position of its own fills.
  void placed(GameObject& object, glm::vec2 parentAnchor, CanvasRect parentRect, float shade = 1.0f) {
    if (!object.activeSelf() || object.isDestroyed()) return;
    const glm::vec2 anchor = parentAnchor + ownOffset(object);
    const CanvasRect rect = rectOf(object, anchor, parentRect);
    const PixelRect place = toPixels(rect);
    if (const Button* button = widgetOf<Button>(object); button && !button->canBePressed()) shade *= kDisabledShade;

    if (Image* image = widgetOf<Image>(object)) {
      placedImage(object, *image, rect, shade);
    } else if (widgetOf<Button>(object)) {
      back_->AddRectFilled(im(place.min), im(place.max), packed({0.85f, 0.85f, 0.9f, 0.9f}, shade), 6.0f);
    }
    // A panel takes the clicks on it, as its picture would: none reaches the world behind.
    const bool interactive = widgetOf<Button>(object) || widgetOf<Toggle>(object) || widgetOf<InputField>(object);
    if (widgetOf<Panel>(object) && !interactive && !rect.empty()) hits_.push_back({object.ref(), place});
    if (interactive) {
      if (!rect.empty()) hits_.push_back({object.ref(), place});
      if (const Button* button = widgetOf<Button>(object); button && childText(object).empty()) {
        std::string caption = captionOf(object);
        if (caption.empty()) caption = spriteCaptionOf(object);
        if (!caption.empty()) centredText(caption, Color::black(), 14, rect, shade);
      }
    }
    if (!rect.empty() || widgetOf<Image>(object) || widgetOf<Text>(object)) note(object, place);
    for (const Transform* child : object.transform().children()) placed(child->gameObject(), anchor, rect, shade);
    if (const Text* text = widgetOf<Text>(object); text && !text->text.empty()) {
      centredText(text->text, text->color, text->fontSize, rect.empty() ? CanvasRect::around(anchor, {0, 0}) : rect,
                  shade);
    }
  }

  CanvasRect rectOf(const GameObject& object, glm::vec2 anchor, CanvasRect parentRect) const {
    if (const Panel* panel = widgetOf<Panel>(object); panel && panel->width > 0.0f && panel->height > 0.0f) {
      return {anchor + glm::vec2(panel->x, panel->y),
              anchor + glm::vec2(panel->x + panel->width, panel->y + panel->height)};
    }
    if (const Image* image = widgetOf<Image>(object)) {
      if (image->width > 0.0f && image->height > 0.0f) return CanvasRect::around(anchor, {image->width, image->height});
      if (const SpriteStyle* style = styleOf(*image); style && style->width > 0.0f && style->height > 0.0f) {
        return CanvasRect::around(anchor, {style->width, style->height});
      }
    }
    const bool ownPlace = ownOffset(object) != glm::vec2(0.0f);
    if (!ownPlace && !parentRect.empty()) return parentRect;
    if (widgetOf<Button>(object)) return CanvasRect::around(anchor, kButtonSize);
    if (widgetOf<Toggle>(object)) return CanvasRect::around(anchor, kToggleSize);
    if (widgetOf<InputField>(object)) return CanvasRect::around(anchor, kFieldSize);
    return CanvasRect::around(anchor, glm::vec2(0.0f));
  }

  void placedImage(const GameObject& object, const Image& image, const CanvasRect& rect, float shade) {
    const SpriteStyle* style = styleOf(image);
    const Color colour = times(image.color, tintOf(object));
    if (style && style->shape == SpriteShape::Screen) {
      screenImage(object, image);
      return;
    }
    if (rect.empty() || colour.a <= 0.0f) return;
    const PixelRect place = toPixels(rect);
    if (isBar(image)) {
      bar(image, {colour.r * shade, colour.g * shade, colour.b * shade, colour.a}, place, back_);
      return;
    }
    const SpriteShape shape = style ? style->shape : SpriteShape::Box;
    switch (shape) {
      case SpriteShape::Frame:
        back_->AddRect(im(place.min), im(place.max), packed(colour, shade), 4.0f, 0, 3.0f);
        break;
      case SpriteShape::Ring: {
        // The ring turns with its object about the screen's axis.
        const float turn = object.transform().eulerAngles().z * kPi / 180.0f;
        const glm::vec2 centre = (place.min + place.max) * 0.5f;
        const float radius = std::min(place.max.x - place.min.x, place.max.y - place.min.y) * 0.42f;
        back_->PathArcTo(im(centre), radius, -turn, -turn + kPi * 0.6f, 16);
        back_->PathStroke(packed(colour, shade), 0, std::max(2.0f, radius * 0.12f));
        break;
      }
      case SpriteShape::Box:
      case SpriteShape::Screen: back_->AddRectFilled(im(place.min), im(place.max), packed(colour, shade), 4.0f); break;
    }
  }

  void screenImage(const GameObject& object, const Image& image) {
    const Color colour = times(image.color, tintOf(object));
    if (colour.a > 0.0f) back_->AddRectFilled(ImVec2(0.0f, 0.0f), im(screen_), packed(colour));
  }

  // "_Fill" is the filled share; "_Delta" the band of the latest change beside its edge.
  static void bar(const Image& image, Color colour, PixelRect place, ImDrawList* list) {
    const float width = place.max.x - place.min.x;
    const float fill = std::clamp(image.material.getFloat("_Fill"), 0.0f, 1.0f);
    const float delta = std::clamp(image.material.getFloat("_Delta"), -1.0f, 1.0f);
    list->AddRectFilled(im(place.min), im(place.max), IM_COL32(20, 20, 28, 200), 3.0f);
    const float edge = place.min.x + width * fill;
    if (fill > 0.0f) list->AddRectFilled(im(place.min), ImVec2(edge, place.max.y), packed(colour), 3.0f);
    if (delta != 0.0f) {
      // A loss shows past the fill, a gain inside it.
      const float other = std::clamp(edge - width * delta, place.min.x, place.max.x);
      list->AddRectFilled(ImVec2(std::min(edge, other), place.min.y), ImVec2(std::max(edge, other), place.max.y),
                          IM_COL32(255, 255, 255, 170));
    }
    list->AddRect(im(place.min), im(place.max), IM_COL32(0, 0, 0, 220), 3.0f);
  }

  // Centred in the rectangle, wrapped to its width when it has one.
  void centredText(const std::string& text, Color colour, int fontSize, const CanvasRect& rect, float shade) {
    if (colour.a <= 0.0f) return;
    ImFont* font = ImGui::GetFont();
    const float pixels = std::max(12.0f, static_cast<float>(fontSize) * scale_ * 1.6f);
    const PixelRect place = toPixels(rect);
    const float wrap = place.max.x - place.min.x > pixels ? place.max.x - place.min.x : 0.0f;
    const ImVec2 size = font->CalcTextSizeA(pixels, 1e9f, wrap, text.c_str());
    const glm::vec2 centre = (place.min + place.max) * 0.5f;
    const ImVec2 at(centre.x - size.x * 0.5f, centre.y - size.y * 0.5f);
    // A pale backing keeps dark text readable over the scene.
    back_->AddRectFilled(ImVec2(at.x - 3.0f, at.y - 1.0f), ImVec2(at.x + size.x + 3.0f, at.y + size.y + 1.0f),
                         IM_COL32(255, 255, 255, static_cast<int>(120.0f * colour.a)), 3.0f);
    back_->AddText(font, pixels, at, packed(colour, shade), text.c_str(), nullptr, wrap);
  }

  // --- presses -----------------------------------------------------------------

  static std::function<void()> pressOf(const ObjectRef& object) {
    return [object] {
      if (!object) return;
      if (Button* button = widgetOf<Button>(*object)) button->click();
    };
  }

  void inputField(const GameObject& object, InputField& field) const {
    ImGui::PushID(&object);
    ImGuiInputTextFlags flags = 0;
    if (field.isPassword) flags |= ImGuiInputTextFlags_Password;
    if (!field.interactable) flags |= ImGuiInputTextFlags_ReadOnly;
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(field.textColor.r, field.textColor.g, field.textColor.b, 1.0f));
    std::string hint = captionOf(object);
    if (hint.empty()) hint = object.name();
    ImGui::InputTextWithHint("##field", hint.c_str(), &field.text, flags);
    ImGui::PopStyleColor();
    ImGui::PopID();
  }

  void toggleBox(GameObject& object, Toggle& toggle, std::function<void()>& pending) {
    ImGui::PushID(&object);
    std::string label = captionOf(object);
    if (label.empty()) label = object.name();
    const Color tint = tintOf(object);
    ImGui::PushStyleColor(ImGuiCol_CheckMark, ImVec4(tint.r * 0.8f, tint.g * 0.8f, tint.b * 0.8f, 1.0f));
    bool on = toggle.isOn();
    ImGui::BeginDisabled(!toggle.interactable);
    if (ImGui::Checkbox(label.c_str(), &on) && toggle.interactable) {
      ObjectRef ref = object.ref();
      pending = [ref, on] {
        if (!ref) return;
        if (Toggle* t = widgetOf<Toggle>(*ref)) t->setIsOn(on);
      };
    }
    ImGui::EndDisabled();
    ImGui::PopStyleColor();
    ImGui::PopID();
  }

  const UiSkin& skin_;
  glm::vec2 screen_;
  float scale_;
  ImDrawList* back_;
  std::map<std::string, PixelRect>& drawn_;
  std::vector<Hit> hits_;
  std::function<void()> columnPress_;
  float nextColumnTop_ = 8.0f;
  bool lastWasToggle_ = false;
};

// The top-level objects that hold widgets on the screen, in the order their first
// widget was made.
std::vector<GameObject*> widgetRoots() {
  std::vector<GameObject*> roots;
  for (const Widget* widget : Widget::all()) {
    const Transform* top = &widget->transform();
    while (top->parent()) top = top->parent();
    GameObject* root = &top->gameObject();
    if (root->isDestroyed() || !root->activeSelf()) continue;
    if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
  }
  // A canvas over a marker is the scene's: its texts come as the scene's labels.
  std::erase_if(roots, [](const GameObject* root) { return gl::SceneRenderer::isSceneText(*root); });
  return roots;
}

}  // namespace

void UiLayer::draw(const UiSkin& skin, glm::vec2 screen, bool busy) {
  drawn_.clear();
  pending_ = nullptr;
  Walk walk(skin, screen, drawn_);
  for (GameObject* root : widgetRoots()) walk.root(*root);
  walk.columnPresses(pending_);
  walk.hitAreas(pending_);
  if (busy) {
    ImDrawList* front = ImGui::GetForegroundDrawList();
    const float turn = static_cast<float>(ImGui::GetTime()) * 5.0f;
    const float radius = std::min(screen.x, screen.y) * 0.05f;
    front->PathArcTo(ImVec2(screen.x * 0.5f, screen.y * 0.5f), radius, turn, turn + kPi * 1.5f, 24);
    front->PathStroke(IM_COL32(255, 255, 255, 230), 0, std::max(3.0f, radius * 0.15f));
  }
}

void UiLayer::act() {
  if (!pending_) return;
  std::function<void()> press = std::move(pending_);
  pending_ = nullptr;
  press();
}

std::optional<PixelRect> UiLayer::placeOf(const std::string& objectName) const {
  auto found = drawn_.find(objectName);
  if (found == drawn_.end()) return std::nullopt;
  return found->second;
}

}  // namespace meridian::sdl
