#include "platform/renderer.h"

#include "platform/game_object.h"
#include "platform/time.h"

namespace meridian {

void ParticleSystem::update() {
  elapsed_ += static_cast<float>(Time::deltaTime());
  // With duration 1 and particleLifetime 1 the effect is done once elapsed_ reaches 2, so the
  // particles emitted last still live out their time.
  if (destroyWhenDone && isDone()) GameObject::destroy(gameObject().ref());
}

void DestroyAfterSeconds::update() {
  // Subtracted before the test, so the default of 0 seconds destroys the object at its first
  // update.
  secondsLeft -= static_cast<float>(Time::deltaTime());
  if (secondsLeft <= 0.0f) GameObject::destroy(gameObject().ref());
}

}  // namespace meridian
