#pragma once
// A sound played from a scene object, as data: the clip's name, volume, looping and
// the pitch, the factor by which playback runs faster or slower (1 = as recorded).
// A backend, when there is one, only reads this state.

#include <string>
#include <vector>

#include "platform/engine/component.h"

namespace meridian {

class AudioSource : public Component {
 public:
  AudioSource();
  ~AudioSource() override;

  std::string clip;
  float volume = 1.0f;
  float pitch = 1.0f;
  bool loop = false;

  // Every audio source of the scene, in creation order: those of inactive objects
  // too (one switched on later must play at the pace set meanwhile), destroyed ones not.
  static std::vector<AudioSource*> all();
};

}  // namespace meridian
