#include "platform/drawing/audio_source.h"

#include <algorithm>

#include "platform/engine/game_object.h"

namespace meridian {
namespace {

// In creation order; a source leaves it when its object is freed.
std::vector<AudioSource*>& audioSourceRegistry() {
  static std::vector<AudioSource*> sources;
  return sources;
}

}  // namespace

AudioSource::AudioSource() { audioSourceRegistry().push_back(this); }

AudioSource::~AudioSource() { std::erase(audioSourceRegistry(), this); }

std::vector<AudioSource*> AudioSource::all() {
  std::vector<AudioSource*> found;
  for (AudioSource* source : audioSourceRegistry()) {
    if (!source->gameObject().isDestroyed()) found.push_back(source);
  }
  return found;
}

}  // namespace meridian
