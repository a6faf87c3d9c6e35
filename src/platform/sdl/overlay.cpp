#include "platform/sdl/overlay.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "platform/drawing/text_wrap.h"

namespace meridian::sdl {
namespace {

// Sizes in pixels of a screen whose shorter side has 720 pixels, scaled with that side.
constexpr float kReferenceSide = 720.0f;
constexpr float kFrameWidth = 320.0f;
constexpr float kFrameTop = 12.0f;
constexpr float kPadding = 10.0f;
constexpr float kNameSize = 20.0f;
constexpr float kBarHeight = 18.0f;
constexpr float kBarTextSize = 15.0f;
constexpr float kLineSize = 16.0f;
constexpr float kNoticeSize = 18.0f;
constexpr float kTitleSize = 84.0f;
constexpr float kPromptSize = 24.0f;
constexpr float kBannerTop = 38.0f;

ImU32 rgba(int r, int g, int b, float alpha) {
  return IM_COL32(r, g, b, static_cast<int>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f + 0.5f));
}

class Painter {
 public:
  Painter(float width, float height, const std::optional<PixelRect>& keepClearOf)
      : list_(ImGui::GetForegroundDrawList()),
        font_(ImGui::GetFont()),
        width_(width),
        scale_(std::max(0.5f, std::min(width, height) / kReferenceSide)) {
    const float half = scaled(kFrameWidth) * 0.5f;
    if (keepClearOf && keepClearOf->min.x < width * 0.5f + half && keepClearOf->max.x > width * 0.5f - half) {
      down_ = std::max(0.0f, keepClearOf->max.y + scaled(8.0f) - scaled(kFrameTop));
    }
  }

  float scaled(float pixels) const { return pixels * scale_; }
  ImVec2 extent(const std::string& text, float size) const {
    return font_->CalcTextSizeA(scaled(size), 1e9f, 0.0f, text.c_str());
  }
  // Centred on x at the top y, with a shadow; cut at `clip` when given (a long name
  // in the frame).
  void centred(const std::string& text, float size, float x, float y, ImU32 colour, float alpha,
               const ImVec4* clip = nullptr) {
    // Line by line, each centred, as a band's broken lines are.
    std::size_t from = 0;
    for (float top = y;; top += scaled(size)) {
      const std::size_t to = std::min(text.find('\n', from), text.size());
      const char* begin = text.c_str() + from;
      const char* end = text.c_str() + to;
      const ImVec2 at(x - font_->CalcTextSizeA(scaled(size), 1e9f, 0.0f, begin, end).x * 0.5f, top);
      list_->AddText(font_, scaled(size), ImVec2(at.x + scale_, at.y + scale_), rgba(0, 0, 0, 0.7f * alpha), begin, end,
                     0.0f, clip);
      list_->AddText(font_, scaled(size), at, colour, begin, end, 0.0f, clip);
      if (to == text.size()) break;
      from = to + 1;
    }
  }
  // Centred on x at the top y inside a dark outline, readable on a light picture and
  // a dark one alike.
  void outlined(const std::string& text, float size, float x, float y, ImU32 colour) {
    const ImVec2 at(x - extent(text, size).x * 0.5f, y);
    const float thickness = std::max(1.0f, std::round(scaled(size) / 28.0f));
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        if (dx == 0 && dy == 0) continue;
        list_->AddText(font_, scaled(size),
                       ImVec2(at.x + static_cast<float>(dx) * thickness, at.y + static_cast<float>(dy) * thickness),
                       rgba(40, 24, 8, 0.9f), text.c_str());
      }
    }
    list_->AddText(font_, scaled(size), at, colour, text.c_str());
  }
  // A dark band around text centred on x at the top y, its lines broken between words
  // to stay inside the screen (a phone held upright is narrow); returns the band's bottom.
  float band(const std::string& given, float size, float y, ImU32 colour, float alpha) {
    const float room = width_ - 4.0f * scaled(kPadding);
    std::string text;
    for (const std::string& line : wrapAtWords(given, room, [&](std::string_view piece) {
           return font_->CalcTextSizeA(scaled(size), 1e9f, 0.0f, piece.data(), piece.data() + piece.size()).x;
         })) {
      if (!text.empty()) text += '\n';
      text += line;
    }
    const ImVec2 e = extent(text, size);
    const float pad = scaled(kPadding);
    const float x = width_ * 0.5f;
    list_->AddRectFilled(ImVec2(x - e.x * 0.5f - pad, y), ImVec2(x + e.x * 0.5f + pad, y + e.y + pad),
                         rgba(0, 0, 0, 0.7f * alpha), scaled(6.0f));
    centred(text, size, x, y + pad * 0.5f, colour, alpha);
    return y + e.y + pad;
  }

  PixelRect frame(const Overlay::Frame& frame) {
    const float w = scaled(kFrameWidth), pad = scaled(kPadding);
    const float left = (width_ - w) * 0.5f, top = scaled(kFrameTop) + down_;
    const float nameHeight = extent(frame.name, kNameSize).y;
    const float lineHeight = frame.line.empty() ? 0.0f : extent(frame.line, kLineSize).y + pad * 0.5f;
    const float bottom = top + pad + nameHeight + pad * 0.5f + scaled(kBarHeight) + lineHeight + pad;
    list_->AddRectFilled(ImVec2(left, top), ImVec2(left + w, bottom), rgba(20, 20, 28, 0.92f), scaled(8.0f));
    list_->AddRect(ImVec2(left, top), ImVec2(left + w, bottom), rgba(240, 200, 60, 0.9f), scaled(8.0f), 0,
                   std::max(1.0f, scale_));
    const float x = width_ * 0.5f;
    const ImVec4 inside(left + pad, top, left + w - pad, bottom);
    float y = top + pad;
    centred(frame.name, kNameSize, x, y, rgba(255, 255, 255, 1.0f), 1.0f, &inside);
    y += nameHeight + pad * 0.5f;
    const ImVec2 barMin(left + pad, y), barMax(left + w - pad, y + scaled(kBarHeight));
    list_->AddRectFilled(barMin, barMax, rgba(60, 20, 20, 1.0f));
    const float fill = std::clamp(frame.fill, 0.0f, 1.0f);
    if (fill > 0.0f) {
      list_->AddRectFilled(barMin, ImVec2(barMin.x + (barMax.x - barMin.x) * fill, barMax.y), rgba(217, 31, 31, 1.0f));
    }
    if (!frame.barText.empty()) {
      const float textHeight = extent(frame.barText, kBarTextSize).y;
      centred(frame.barText, kBarTextSize, x, y + (scaled(kBarHeight) - textHeight) * 0.5f, rgba(255, 255, 255, 1.0f),
              1.0f);
    }
    y = barMax.y + pad * 0.5f;
    if (!frame.line.empty()) {
      centred(frame.line, kLineSize, x, y, frame.warning ? rgba(255, 180, 60, 1.0f) : rgba(220, 220, 220, 1.0f), 1.0f,
              &inside);
    }
    return PixelRect{{left, top}, {left + w, bottom}};
  }

  // Where the notices start: under a frame of one line below its bar, shown or not, so
  // that they do not jump when a target comes or goes.
  float noticesTop() const {
    const float pad = scaled(kPadding);
    return down_ + scaled(kFrameTop) + pad + extent("M", kNameSize).y + pad * 0.5f + scaled(kBarHeight) +
           extent("M", kLineSize).y + pad * 1.5f + scaled(8.0f);
  }

 private:
  ImDrawList* list_;
  ImFont* font_;
  float width_;
  float scale_;
  // How far the frame and the notices go down to clear the HUD.
  float down_ = 0.0f;
};

}  // namespace

std::optional<PixelRect> drawOverlay(const Overlay& overlay, float width, float height, const std::string& banner,
                                     const std::optional<PixelRect>& keepClearOf) {
  Painter paint(width, height, keepClearOf);
  if (!overlay.title.empty()) {
    paint.outlined(overlay.title, kTitleSize, width * 0.5f,
                   height * 0.27f - paint.extent(overlay.title, kTitleSize).y * 0.5f, rgba(235, 190, 110, 1.0f));
  }
  std::optional<PixelRect> frame;
  if (overlay.frame) frame = paint.frame(*overlay.frame);
  float y = paint.noticesTop();
  for (const Overlay::Notice& notice : overlay.notices) {
    y = paint.band(notice.text, kNoticeSize, y, rgba(255, 255, 255, notice.opacity), notice.opacity) +
        paint.scaled(4.0f);
  }
  if (!overlay.prompt.empty()) paint.band(overlay.prompt, kPromptSize, height * 0.42f, rgba(255, 255, 255, 1.0f), 1.0f);
  if (!banner.empty()) paint.band(banner, kPromptSize, paint.scaled(kBannerTop), rgba(255, 255, 255, 1.0f), 1.0f);
  return frame;
}

}  // namespace meridian::sdl
