#pragma once
// An animated bar: the fill follows `value` in steps about a second apart, and a
// band ("_Delta") shows the last change and shrinks away. It draws through its
// renderer's or picture's material parameters "_Fill" and "_Delta".

#include "platform/drawing/material.h"
#include "platform/engine/component.h"

namespace meridian {

class DemoBarAnimator : public Component {
 public:
  float dampening = 50.0f;
  float changeSpeed = 0.1f;
  float timeout = 0.0f;
  // The material of the bar's renderer or picture; null when it has neither.
  Material* mat = nullptr;
  float fillTarget = 0.5f;
  float delta = 0.0f;
  // Written by the screen, 0..1.
  float value = 0.0f;

 protected:
  void start() override;
  void update() override;
};

}  // namespace meridian
