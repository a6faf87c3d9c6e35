#include "platform/audio_source.h"

#include <algorithm>

#include "platform/game_object.h"

namespace meridian {
namespace {

// In creation order; a source leaves it when its object is freed.
std::vector<AudioSource*>& registry() {
  static std::vector<AudioSource*> sources;
  return sources;
}

}  // namespace

AudioSource::AudioSource() { registry().push_back(this); }

AudioSource::~AudioSource() { std::erase(registry(), this); }

std::vector<AudioSource*> AudioSource::all() {
  std::vector<AudioSource*> found;
  for (AudioSource* source : registry()) {
    if (!source->gameObject().isDestroyed()) found.push_back(source);
  }
  return found;
}

}  // namespace meridian
