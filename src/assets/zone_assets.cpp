// The zone effects of the game scene: one of each, at the values the game starts
// with, so that a zone host (or the command line's --zone) can try every one.

#include "assets/asset_builders.h"
#include "platform/drawing/renderer.h"
#include "zones/test_plugin.h"
#include "zones/zone_effect_game_time.h"
#include "zones/zone_effect_global_light.h"
#include "zones/zone_effect_gravity.h"
#include "zones/zone_effect_simple_rotation.h"
#include "zones/zone_effect_spin.h"

namespace meridian::assets {
namespace {

// A small shape beside the player's starting point, for a zone effect that moves its object.
ObjectRef ornament(const std::string& name, const std::string& mesh, Color color, glm::vec3 position) {
  ObjectRef object = GameObject::create(name);
  object->transform().setLocalPosition(position);
  object->transform().setLocalScale(glm::vec3(0.5f));
  auto& renderer = object->addComponent<Renderer>();
  renderer.mesh = mesh;
  renderer.setColor(color);
  return object;
}

}  // namespace

void buildZoneObjects() {
  ObjectRef zones = GameObject::create("ZoneEffects");
  zones->addComponent<ZoneEffectGameTime>();
  zones->addComponent<ZoneEffectGlobalLight>();
  zones->addComponent<ZoneEffectGravity>();
  zones->addComponent<TestPlugin>();

  // Turns to a heading of 45 degrees, then holds it, swinging about it by a step.
  auto& rotation =
      ornament("RotatingOrnament", "Cube", Color::blue(), {2.0f, 0.5f, 3.0f})->addComponent<ZoneEffectSimpleRotation>();
  rotation.Y = 45.0f;
  rotation.RotationSpeed = 0.5f;
  auto& spin =
      ornament("SpinningOrnament", "Cylinder", Color::yellow(), {-2.0f, 0.5f, 3.0f})->addComponent<ZoneEffectSpin>();
  spin.YSpin = 2.0f;
}

}  // namespace meridian::assets
