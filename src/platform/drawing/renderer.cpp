#include "platform/drawing/renderer.h"

#include "platform/engine/game_object.h"
#include "platform/engine/registry.h"
#include "platform/engine/time.h"

namespace meridian {

Renderer::Renderer() { Registry<Renderer>::add(this); }
Renderer::~Renderer() { Registry<Renderer>::remove(this); }
const std::vector<Renderer*>& Renderer::all() { return Registry<Renderer>::all(); }

ParticleSystem::ParticleSystem() { Registry<ParticleSystem>::add(this); }
ParticleSystem::~ParticleSystem() { Registry<ParticleSystem>::remove(this); }
const std::vector<ParticleSystem*>& ParticleSystem::all() { return Registry<ParticleSystem>::all(); }

LineRenderer::LineRenderer() { Registry<LineRenderer>::add(this); }
LineRenderer::~LineRenderer() { Registry<LineRenderer>::remove(this); }
const std::vector<LineRenderer*>& LineRenderer::all() { return Registry<LineRenderer>::all(); }

TextMesh::TextMesh() { Registry<TextMesh>::add(this); }
TextMesh::~TextMesh() { Registry<TextMesh>::remove(this); }
const std::vector<TextMesh*>& TextMesh::all() { return Registry<TextMesh>::all(); }

void ParticleSystem::update() {
  elapsed_ += static_cast<float>(Time::deltaTime());
  if (destroyWhenDone && isDone()) GameObject::destroy(gameObject().ref());
}

void DestroyAfterSeconds::update() {
  secondsLeft -= static_cast<float>(Time::deltaTime());
  if (secondsLeft <= 0.0f) GameObject::destroy(gameObject().ref());
}

}  // namespace meridian
