#include <gtest/gtest.h>

#include "platform/drawing/audio_source.h"
#include "platform/drawing/render_settings.h"
#include "platform/engine/game_object.h"
#include "support/engine_test.h"

namespace meridian {
namespace {

class AudioAndLight : public testing::EngineTest {};

TEST_F(AudioAndLight, AudioSourcesAreFoundInCreationOrderUntilDestroyed) {
  auto& first = GameObject::create("A")->addComponent<AudioSource>();
  ObjectRef off = GameObject::create("B");
  auto& second = off->addComponent<AudioSource>();
  // Being inactive doesn't take a source off the list, so all three are expected below.
  off->setActive(false);
  auto& third = GameObject::create("C")->addComponent<AudioSource>();
  EXPECT_EQ(AudioSource::all(), (std::vector<AudioSource*>{&first, &second, &third}));
  // Outside a frame the destruction takes effect at once, so no step() is needed.
  GameObject::destroy(first.gameObject().ref());
  EXPECT_EQ(AudioSource::all(), (std::vector<AudioSource*>{&second, &third}));
  Engine::reset();
  EXPECT_TRUE(AudioSource::all().empty());
}

TEST_F(AudioAndLight, ResetPutsBackTheAmbientIntensity) {
  EXPECT_EQ(RenderSettings::ambientIntensity(), 1.0f);
  RenderSettings::setAmbientIntensity(4.5f);
  EXPECT_EQ(RenderSettings::ambientIntensity(), 4.5f);
  Engine::reset();
  EXPECT_EQ(RenderSettings::ambientIntensity(), 1.0f);
}

}  // namespace
}  // namespace meridian
