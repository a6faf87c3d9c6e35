#pragma once
// The scene's labels (names, damage numbers, quest titles, hover text) drawn by the
// 2D layer behind its widgets: set by gl::layOutLabel with the layer's font, each
// line with a dark outline so it reads on any ground, nearest drawn last.

#include <vector>

#include "platform/gl/scene_renderer.h"

namespace meridian::sdl {

// Draws into ImGui's background list of the frame begun; width and height are the
// screen's pixels.
void drawSceneLabels(const std::vector<gl::SceneLabel>& labels, float width, float height);

}  // namespace meridian::sdl
