#pragma once
// Visible surfaces, particle effects and 3D text as drawing state: what a renderer
// backend would read. Nothing here draws.

#include <glm/vec3.hpp>
#include <string>
#include <vector>

#include "platform/drawing/material.h"
#include "platform/engine/color.h"
#include "platform/engine/component.h"

namespace meridian {

// A mesh drawn with a material. The mesh is a name of a built-in shape ("Cube",
// "Sphere", "Cylinder", "Quad", "Cone", "Ring") in the object's own space.
class Renderer : public Component {
 public:
  Renderer();
  ~Renderer() override;
  // Every renderer alive, in creation order (see platform/registry.h).
  static const std::vector<Renderer*>& all();

  std::string mesh = "Cube";
  Material material;

  Color color() const { return material.color; }
  void setColor(Color c) { material.color = c; }
};

// A particle effect. Emission can be switched off and on; an effect that does not
// loop ends after its duration plus the lifetime of its last particles, and then
// removes its object when destroyWhenDone is set.
class ParticleSystem : public Component {
 public:
  ParticleSystem();
  ~ParticleSystem() override;
  static const std::vector<ParticleSystem*>& all();

  bool emissionEnabled = true;
  bool loop = true;
  bool destroyWhenDone = false;
  float duration = 1.0f;
  float particleLifetime = 1.0f;
  float emissionRate = 10.0f;
  float startSize = 1.0f;
  Color startColor = Color::white();

  // Seconds since the effect started playing.
  float elapsed() const { return elapsed_; }
  // Emitting now: enabled, and looping or within its duration.
  bool isEmitting() const { return emissionEnabled && (loop || elapsed_ < duration); }
  bool isDone() const { return !loop && elapsed_ >= duration + particleLifetime; }

 protected:
  void update() override;

 private:
  float elapsed_ = 0.0f;
};

// A straight line between two world points, as wide as given at each end.
class LineRenderer : public Component {
 public:
  LineRenderer();
  ~LineRenderer() override;
  static const std::vector<LineRenderer*>& all();

  glm::vec3 start{0.0f};
  glm::vec3 end{0.0f};
  float startWidth = 1.0f;
  float endWidth = 1.0f;
  Material material;
};

// Destroys its object once the given seconds of game time have passed.
class DestroyAfterSeconds : public Component {
 public:
  explicit DestroyAfterSeconds(float seconds = 0.0f) : secondsLeft(seconds) {}
  float secondsLeft;

 protected:
  void update() override;
};

// Text drawn in the scene, facing along the object's forward axis.
class TextMesh : public Component {
 public:
  TextMesh();
  ~TextMesh() override;
  static const std::vector<TextMesh*>& all();

  std::string text;
  Color color = Color::white();
  float characterSize = 1.0f;
};

}  // namespace meridian
