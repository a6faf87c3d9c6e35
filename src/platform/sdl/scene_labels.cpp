#include "platform/sdl/scene_labels.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "platform/gl/label_layout.h"

namespace meridian::sdl {

void drawSceneLabels(const std::vector<gl::SceneLabel>& labels, float width, float height) {
  ImDrawList* list = ImGui::GetBackgroundDrawList();
  ImFont* font = ImGui::GetFont();
  const gl::MeasureText measure = [font](std::string_view text, float pixelHeight) {
    return font->CalcTextSizeA(pixelHeight, 1e9f, 0.0f, text.data(), text.data() + text.size()).x;
  };
  for (const gl::SceneLabel& label : labels) {
    const gl::LabelLayout layout = gl::layOutLabel(label, {width, height}, measure);
    // An outline about a fourteenth of the height thick, at least a pixel, as dark as the text is opaque.
    const float thickness = std::max(1.0f, std::round(layout.pixelHeight / 14.0f));
    const ImU32 outline = ImGui::ColorConvertFloat4ToU32(ImVec4(0.0f, 0.0f, 0.0f, 0.8f * label.color.a));
    const ImU32 colour =
        ImGui::ColorConvertFloat4ToU32(ImVec4(label.color.r, label.color.g, label.color.b, label.color.a));
    for (const gl::LabelLine& line : layout.lines) {
      const char* begin = line.text.c_str();
      const char* end = begin + line.text.size();
      const ImVec2 at(std::round(line.topLeft.x), std::round(line.topLeft.y));
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          if (dx == 0 && dy == 0) continue;
          list->AddText(font, layout.pixelHeight,
                        ImVec2(at.x + static_cast<float>(dx) * thickness, at.y + static_cast<float>(dy) * thickness),
                        outline, begin, end);
        }
      }
      list->AddText(font, layout.pixelHeight, at, colour, begin, end);
    }
  }
}

}  // namespace meridian::sdl
