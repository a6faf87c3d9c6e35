#pragma once
// The title screen's background: four pictures scaled to the display, a back pair
// and a flash pair that cross-fade in random bursts.

#include "platform/drawing/ui.h"
#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace meridian {

class IntroBackgroundHandler : public Component {
 public:
  // Set in the scene.
  ComponentRef<Image> TitleBack;
  ComponentRef<Image> TitleFlash;
  ComponentRef<Image> TitleIR;
  ComponentRef<Image> TitleAR;
  // Opacity of the flash pair, 0..1.
  float bias = 0.0f;
  // Slow memory of recent flashes; holds the next bursts back for a while.
  float slowBias = 0.0f;

  // The pictures are laid out for a display whose larger side has this many pixels.
  static constexpr float kReferenceSize = 1920.0f;

 protected:
  void update() override;

 private:
  void scalePictures() const;
  void flicker();
  void crossFade() const;
};

}  // namespace meridian
