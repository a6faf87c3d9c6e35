#include "screens/intro_background_handler.h"

#include <algorithm>

#include "platform/engine/input.h"
#include "platform/engine/random.h"
#include "platform/engine/transform.h"

namespace meridian {

void IntroBackgroundHandler::update() {
  scalePictures();
  flicker();
  crossFade();
}

void IntroBackgroundHandler::scalePictures() const {
  float s = static_cast<float>(std::max(Screen::width(), Screen::height())) / kReferenceSize;
  for (const ComponentRef<Image>& picture : {TitleBack, TitleFlash, TitleIR, TitleAR}) {
    if (picture) picture->transform().setLocalScale({s, s, s});
  }
}

void IntroBackgroundHandler::flicker() {
  // Three separate draws, in order: their product jumps high only now and then.
  float r1 = Random::value();
  float r2 = Random::value();
  float r3 = Random::value();
  float n = r1 * r2 * r3 - slowBias;
  // While the flash is faint, only a strong jump lights it.
  if (bias < 0.2f && n < 0.8f) n = 0.0f;
  float newBias = n + bias * 0.95f;
  slowBias = slowBias * 0.99f + bias * 0.005f;
  bias = std::clamp(newBias, 0.0f, 1.0f);
}

void IntroBackgroundHandler::crossFade() const {
  if (TitleBack) {
    Color back = TitleBack->color;
    back.a = 1.0f - bias;
    TitleBack->color = back;
    if (TitleIR) TitleIR->color = back;
  }
  if (TitleFlash) {
    Color flash = TitleFlash->color;
    flash.a = bias;
    TitleFlash->color = flash;
    if (TitleAR) TitleAR->color = flash;
  }
}

}  // namespace meridian
