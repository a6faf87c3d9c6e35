#include "platform/sdl/ui_layer.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <vector>

#include <glm/common.hpp>

#include "platform/drawing/text_wrap.h"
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
// Pixels between a column and the screen's edge, or a panel kept clear of it.
constexpr float kColumnGap = 8.0f;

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

// A placed widget met in a column, drawn once every column's place is known.
struct PlacedLater {
  ObjectRef object;
  glm::vec2 anchor;
};

bool overlaps(const PixelRect& a, const PixelRect& b) {
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

// A column's text at its font size.
float fontScaleOf(const Text& text) { return std::max(0.8f, static_cast<float>(text.fontSize) / 14.0f); }

ImU32 packed(Color c, float shade = 1.0f) {
  return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r * shade, c.g * shade, c.b * shade, c.a));
}

Color times(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

ImVec2 im(glm::vec2 v) { return {v.x, v.y}; }

// A disabled widget counts as absent here, so the layout, drawing and press code that looks
// widgets up this way skips it without a test of its own.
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
        half_(screen / (2.0f * scale_)),
        back_(ImGui::GetBackgroundDrawList()),
        drawn_(drawn) {}

  // Whether the object's widgets flow in a column down the left of the screen; those
  // columns are laid out first, so that the rest can keep clear of them.
  bool flows(const GameObject& object) const {
    return !placementOf(object) && !placedHere(object) && hasColumnContent(object);
  }

  // One top-level object: its column of widgets, and those that have a place.
  void root(GameObject& object) {
    const Placement* placement = placementOf(object);
    glm::vec2 anchor = placement ? anchorOf(*placement) : glm::vec2(0.0f);
    if (!placement && placedHere(object)) {
      placedClear(object, glm::vec2(0.0f));
      return;
    }
    if (!hasColumnContent(object, placement != nullptr)) {
      column(object, anchor, false);
      return;
    }
    char name[48];
    std::snprintf(name, sizeof name, "##column%p", static_cast<void*>(&object));
    if (placement) {
      const ImVec2 pivot(placement->pivot.x, 1.0f - placement->pivot.y);
      ImGui::SetNextWindowPos(clearPlaceOf(name, toPixels(anchor), pivot), ImGuiCond_Always, pivot);
    } else {
      ImGui::SetNextWindowPos(ImVec2(kColumnGap, nextColumnTop_), ImGuiCond_Always);
    }
    ImGui::Begin(name, nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove);
    // Sized in Begin from what it held the frame before, which is what shows now.
    const ImVec2 at = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    const PixelRect place{{at.x, at.y}, {at.x + size.x, at.y + size.y}};
    if (!placement) {
      columns_.push_back(place);
      nextColumnTop_ += size.y + kColumnGap;
    }
    column(object, anchor, true);
    ImGui::End();
    drawn_.try_emplace(object.name(), place);
  }

  // The placed widgets met in the columns so far.
  void placeLater() {
    std::vector<PlacedLater> later = std::move(later_);
    later_.clear();
    for (const PlacedLater& p : later) {
      if (p.object) placedClear(*p.object, p.anchor);
    }
  }

  // The hit areas of the placed buttons, switches, fields and panels. Each is a window
  // of its own behind the columns, in the order drawn, so that a widget drawn over a
  // panel takes the clicks on it. The windows are named by their
  // place in that order, so that their number stays that of the widgets on screen.
  void hitAreas(std::function<void()>& pending) {
    std::vector<ImGuiWindow*> windows;
    for (std::size_t i = 0; i < hits_.size(); ++i) {
      const Hit& hit = hits_[i];
      if (!hit.object) continue;
      GameObject& object = *hit.object;
      char name[32];
      std::snprintf(name, sizeof name, "##hit%zu", i);
      ImGui::SetNextWindowPos(im(hit.place.min));
      ImGui::SetNextWindowSize(im(hit.place.max - hit.place.min));
      ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
      ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1.0f, 1.0f));
      ImGui::Begin(name, nullptr,
                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                       ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove |
                       ImGuiWindowFlags_NoBringToFrontOnFocus);
      windows.push_back(ImGui::GetCurrentWindow());
      // A press is the object's: one that goes between down and up takes it with it.
      ImGui::PushID(&object);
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
      ImGui::PopID();
      ImGui::End();
      ImGui::PopStyleVar(2);
    }
    // Hovering follows the display order, front first: the last drawn is the front.
    for (auto w = windows.rbegin(); w != windows.rend(); ++w) ImGui::BringWindowToDisplayBack(*w);
  }

  std::optional<PixelRect> columnsAround() const {
    if (columns_.empty()) return std::nullopt;
    PixelRect around = columns_.front();
    for (const PixelRect& c : columns_) {
      around.min = glm::min(around.min, c.min);
      around.max = glm::max(around.max, c.max);
    }
    return around;
  }

  void columnPresses(std::function<void()>& pending) {
    // Leaves pending alone when no column was pressed. draw() calls hitAreas() next, so a placed
    // press in the same frame replaces this one.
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

  // An anchor by name on the canvas of this screen's shape.
  glm::vec2 anchorOf(const Placement& placement) const { return placement.edge * half_ + placement.at; }

  // The canvas origin is the middle of the screen and y flips: at scale 1.5 on 1600 by 900, canvas
  // (100, 50) lands on pixel (800 + 150, 450 - 75) = (950, 375).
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
    // Descendants with a place are painted on the background list, so neither they nor anything
    // below them calls for a window. `top` lifts this for a root whose named anchor only says
    // where the column stands.
    if (!object.activeSelf() || object.isDestroyed() || (!top && placedHere(object))) return false;
    if (drawsInColumn(object)) return true;
    for (const Transform* child : object.transform().children()) {
      if (hasColumnContent(child->gameObject())) return true;
    }
    return false;
  }

  // --- the column --------------------------------------------------------------

  void column(GameObject& object, glm::vec2 anchor, bool inWindow) {
    if (object.isDestroyed()) return;
    if (inWindow && skin_.keptRows.contains(object.name()) && !(object.activeSelf() && drawsInColumn(object))) {
      keptRow(object);
      return;
    }
    if (!object.activeSelf()) return;
    if (placedHere(object) && !(placementOf(object) && object.transform().parent() == nullptr)) {
      const Placement* placement = placementOf(object);
      later_.push_back({object.ref(), placement ? anchorOf(*placement) - ownOffset(object) : anchor});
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

  // The room a hidden widget takes when it shows: a line of its text, or a button's height.
  void keptRow(const GameObject& object) {
    float height = ImGui::GetFrameHeight();
    if (const Text* text = object.getComponent<Text>(); text && !object.getComponent<Button>()) {
      height = ImGui::GetTextLineHeight() * fontScaleOf(*text);
    }
    ImGui::Dummy(ImVec2(0.0f, height));
    lastWasToggle_ = false;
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
      ImGui::SetWindowFontScale(fontScaleOf(*text));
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

  // Reads the rectangle of ImGui's last item, so it must be called right after the widget, before
  // anything else is laid out.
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

  // How far right a rectangle must move to clear the columns it meets, as far as the
  // screen's right edge allows.
  float clearance(const PixelRect& place) const {
    float shift = 0.0f;
    for (const PixelRect& column : columns_) {
      const PixelRect moved{{place.min.x + shift, place.min.y}, {place.max.x + shift, place.max.y}};
      if (overlaps(moved, column)) shift = column.max.x + kColumnGap - place.min.x;
    }
    return std::max(0.0f, std::min(shift, screen_.x - kColumnGap - place.max.x));
  }

  // A placed object with its children; a panel is moved clear of the columns, as a
  // panel over the column would hide it and take its clicks.
  void placedClear(GameObject& object, glm::vec2 parentAnchor) {
    if (!object.activeSelf() || object.isDestroyed()) return;
    glm::vec2 anchor = parentAnchor;
    if (const Panel* panel = widgetOf<Panel>(object); panel && panel->width > 0.0f && panel->height > 0.0f) {
      anchor.x += clearance(toPixels(rectOf(object, anchor + ownOffset(object), {}))) / scale_;
    }
    placed(object, anchor, {});
  }

  // Where a placed column's window stands (its pivot at `at`), clear of the flowing
  // columns and inside the screen, from the size it had the frame before.
  ImVec2 clearPlaceOf(const char* windowName, glm::vec2 at, ImVec2 pivot) const {
    const ImGuiWindow* window = ImGui::FindWindowByName(windowName);
    if (!window) return im(at);
    const glm::vec2 size(window->Size.x, window->Size.y);
    glm::vec2 min = at - size * glm::vec2(pivot.x, pivot.y);
    min.x += clearance({min, min + size});
    min = glm::clamp(min, glm::vec2(0.0f), glm::max(glm::vec2(0.0f), screen_ - size));
    return im(min + size * glm::vec2(pivot.x, pivot.y));
  }

  // `parentAnchor` is where the parent's anchored position points; `parentRect` the
  // parent's rectangle, which a widget without a size or a position of its own fills.
  void placed(GameObject& object, glm::vec2 parentAnchor, CanvasRect parentRect, float shade = 1.0f) {
    if (!object.activeSelf() || object.isDestroyed()) return;
    const glm::vec2 anchor = parentAnchor + ownOffset(object);
    CanvasRect rect = rectOf(object, anchor, parentRect);
    if (pressable(object) && !rect.empty()) rect = atLeast(rect, glm::vec2(skin_.minPressPixels / scale_));
    const PixelRect place = toPixels(rect);
    if (const Button* button = widgetOf<Button>(object); button && !button->canBePressed()) shade *= kDisabledShade;

    if (Image* image = widgetOf<Image>(object)) {
      placedImage(object, *image, rect, shade);
    } else if (widgetOf<Button>(object)) {
      back_->AddRectFilled(im(place.min), im(place.max), packed({0.85f, 0.85f, 0.9f, 0.9f}, shade), 6.0f);
    }
    // A panel takes the clicks on it, as its picture would: none reaches the world behind.
    const bool interactive = pressable(object);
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
      // A text's place is where its lines are; one with an anchor by name stands on it by its pivot.
      const Placement* placement = placementOf(object);
      const std::optional<PixelRect> lines =
          centredText(text->text, text->color, text->fontSize, rect.empty() ? CanvasRect::around(anchor, {0, 0}) : rect,
                      shade, placement && rect.empty() ? placement->pivot : glm::vec2(0.5f));
      if (lines) note(object, *lines);
    }
  }

  static bool pressable(const GameObject& object) {
    return widgetOf<Button>(object) || widgetOf<Toggle>(object) || widgetOf<InputField>(object);
  }
  static CanvasRect atLeast(const CanvasRect& rect, glm::vec2 least) {
    const glm::vec2 size = rect.max - rect.min;
    return size.x >= least.x && size.y >= least.y
               ? rect
               : CanvasRect::around((rect.min + rect.max) * 0.5f, glm::max(size, least));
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
    // On a bar 260 wide with fill 0.5 the edge is 130 from the left. A delta of -0.2 puts the band
    // from 130 to 182, a delta of 0.2 from 78 to 130.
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

  // Centred in the rectangle (or with its pivot, y up, on that point of it), in lines
  // that break between words to fit its width when it has one (never narrower than the
  // widest word), and kept inside the screen. Returns where the lines are, none when
  // nothing shows.
  std::optional<PixelRect> centredText(const std::string& text, Color colour, int fontSize, const CanvasRect& rect,
                                       float shade, glm::vec2 pivot = glm::vec2(0.5f)) {
    if (colour.a <= 0.0f) return std::nullopt;
    ImFont* font = ImGui::GetFont();
    const float pixels = std::max(12.0f, static_cast<float>(fontSize) * scale_ * 1.6f);
    const TextMeasure measure = [font, pixels](std::string_view piece) {
      return font->CalcTextSizeA(pixels, FLT_MAX, 0.0f, piece.data(), piece.data() + piece.size()).x;
    };
    const PixelRect place = toPixels(rect);
    const std::vector<std::string> lines = wrapAtWords(text, place.max.x - place.min.x, measure);
    glm::vec2 size(0.0f, pixels * static_cast<float>(lines.size()));
    for (const std::string& line : lines) size.x = std::max(size.x, measure(line));
    const glm::vec2 down(pivot.x, 1.0f - pivot.y);
    const glm::vec2 point = place.min + (place.max - place.min) * down;
    // Moved in from an edge rather than cut by it; one larger than the screen keeps its top left.
    const glm::vec2 at = glm::max(glm::min(point - size * down, screen_ - size), glm::vec2(0.0f));
    // A pale backing keeps dark text readable over the scene.
    back_->AddRectFilled(ImVec2(at.x - 3.0f, at.y - 1.0f), ImVec2(at.x + size.x + 3.0f, at.y + size.y + 1.0f),
                         IM_COL32(255, 255, 255, static_cast<int>(120.0f * colour.a)), 3.0f);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const float y = at.y + pixels * static_cast<float>(i);
      back_->AddText(font, pixels, ImVec2(at.x + (size.x - measure(lines[i])) * 0.5f, y), packed(colour, shade),
                     lines[i].c_str());
    }
    return PixelRect{at, at + size};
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
    // This overload edits field.text in place while drawing, so typing doesn't wait for act(). A
    // field that isn't interactable is read-only.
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
    // ImGui flips this copy, not the toggle. act() later sets the stored value, so the result
    // doesn't depend on the toggle's state at that moment.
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
  // Half the canvas on this screen, in canvas units.
  glm::vec2 half_;
  ImDrawList* back_;
  std::map<std::string, PixelRect>& drawn_;
  std::vector<Hit> hits_;
  // The flowing columns drawn so far, and the placed widgets met in them.
  std::vector<PixelRect> columns_;
  std::vector<PlacedLater> later_;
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
    // A root is met once for each widget below it but must be walked once, or its widgets would be
    // drawn repeatedly. The order kept here is also the order in which columns stack.
    if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
  }
  // A canvas over a marker is the scene's: its texts come as the scene's labels.
  std::erase_if(roots, [](const GameObject* root) { return gl::SceneRenderer::isSceneText(*root); });
  return roots;
}

}  // namespace

void UiLayer::draw(const UiSkin& skin, glm::vec2 screen, bool busy) {
  drawn_.clear();
  columns_.reset();
  pending_ = nullptr;
  Walk walk(skin, screen, drawn_);
  const std::vector<GameObject*> roots = widgetRoots();
  for (GameObject* root : roots) {
    if (walk.flows(*root)) walk.root(*root);
  }
  walk.placeLater();
  columns_ = walk.columnsAround();
  for (GameObject* root : roots) {
    if (walk.flows(*root)) continue;
    walk.root(*root);
    walk.placeLater();
  }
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
  // Moved out and cleared before the call, so the press runs once and may itself reach this layer
  // without destroying the function being run.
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
