// The world's prefabs (character markers, damage text, death particles, hover text,
// target marker) and the world objects of the encounter scene.
//
// Marker parts are modelled in centimetres and stand on their local z axis, so the
// parts carry scales of 100 and a quarter turn, and their meshes scale back to metres.

#include "assets/asset_builders.h"
#include "combat/encounter_input_logic.h"
#include "core/map_singleton_handler.h"
#include "platform/drawing/renderer.h"
#include "platform/engine/resources.h"
#include "platform/physics/collider.h"
#include "world/damage_text_behavior.h"
#include "world/face_camera.h"
#include "world/input_logic.h"
#include "world/monster_icon_behavior.h"
#include "world/monster_movement_interpolation.h"
#include "world/player_icon_behavior.h"
#include "world/player_movement_interpolation.h"
#include "world/respawn_on_parent_destroy.h"
#include "world/target_icon_controller.h"

namespace meridian::assets {
namespace {

struct MarkerParts {
  ObjectRef top, bottom, canvas;
  Renderer* topMesh;
  Renderer* bottomMesh;
};

// A spinning part: an object scaled in centimetres, standing on its z axis, with a
// mesh in metres under it.
Renderer& part(const ObjectRef& root, const std::string& name, glm::vec3 position, glm::vec3 scale,
               const std::string& mesh, ObjectRef& out) {
  out = child(root, name);
  out->transform().setLocalPosition(position);
  out->transform().setLocalEulerAngles({-90.0f, 0.0f, 0.0f});
  out->transform().setLocalScale(scale);
  ObjectRef meshObject = child(out, name + "Mesh");
  meshObject->transform().setLocalEulerAngles({90.0f, 0.0f, 0.0f});
  meshObject->transform().setLocalScale(glm::vec3(0.01f));
  Renderer& renderer = meshObject->addComponent<Renderer>();
  renderer.mesh = mesh;
  return renderer;
}

MarkerParts markerParts(GameObject& root, const std::string& canvasName) {
  MarkerParts parts;
  ObjectRef self = root.ref();
  parts.bottomMesh = &part(self, "Bottom", {0.0f, 2.0f, 0.0f}, {100.0f, 100.0f, 400.0f}, "Cone", parts.bottom);
  parts.topMesh = &part(self, "Top", {0.0f, 4.5f, 0.0f}, {100.0f, 100.0f, 100.0f}, "Sphere", parts.top);
  parts.canvas = child(self, canvasName);
  parts.canvas->transform().setLocalPosition({0.0f, 7.0f, 0.0f});
  parts.canvas->transform().setLocalScale(glm::vec3(0.1f));
  parts.canvas->addComponent<UIAlwaysFaceCamera>();
  // Tapped to select; not ground to stand on. Seen from the encounter's camera, high
  // and steep, the 5 m marker shows some 1 m wide and 2 m high around its middle: the
  // sphere takes that with a little to spare, no more, as the marker grows far from
  // the camera and the sphere with it, and a tap must not reach the neighbours.
  auto& collider = root.addComponent<SphereCollider>();
  collider.center = {0.0f, 2.5f, 0.0f};
  collider.radius = 1.25f;
  collider.setLayer(Physics::kMarkerLayer);
  return parts;
}

// Both markers name their parts alike.
template <class Marker>
void attach(Marker& marker, const MarkerParts& parts) {
  marker.topObject = parts.top;
  marker.bottomObject = parts.bottom;
  marker.topMesh = parts.topMesh;
  marker.bottomMesh = parts.bottomMesh;
}

ObjectRef bar(const ObjectRef& canvas, const std::string& name, float x, Color color) {
  ObjectRef meter = child(canvas, name);
  meter->transform().setLocalPosition({x, 0.5f, 0.0f});
  meter->transform().setLocalScale({2.0f, 9.0f, 1.0f});
  Renderer& renderer = meter->addComponent<Renderer>();
  renderer.mesh = "Quad";
  renderer.setColor(color);
  return meter;
}

void buildMonsterIcon(GameObject& root) {
  root.addComponent<MonsterMovementInterpolation>();
  auto& marker = root.addComponent<MonsterIconBehavior>();
  MarkerParts parts = markerParts(root, "MonsterIconCanvas");
  attach(marker, parts);
  marker.monsterIconCanvas = parts.canvas;
  marker.HealthMeter = bar(parts.canvas, "HealthMeter", -3.0f, Color::red());
  marker.StaminaMeter = bar(parts.canvas, "StaminaMeter", 0.0f, Color::green());
  marker.MagicMeter = bar(parts.canvas, "MagicMeter", 3.0f, Color::blue());
  marker.speed = 1.0f;
  // Over the bars (whose tops stand at 5) and the damage numbers rising beside them, a
  // line 0.6 m high at the panel's scale: some 17 pixels once the marker is seen at its least.
  ObjectRef name = child(parts.canvas, "Name");
  name->transform().setLocalPosition({0.0f, 12.0f, 0.0f});
  name->addComponent<TextMesh>().characterSize = 6.0f;
}

void buildPlayerIcon(GameObject& root) {
  root.addComponent<PlayerMovementInterpolation>();
  auto& marker = root.addComponent<PlayerIconBehavior>();
  MarkerParts parts = markerParts(root, "PlayerIconCanvas");
  attach(marker, parts);
  marker.playerIconCanvas = parts.canvas;
}

// Put at the middle of a monster's panel, whose units are a tenth of a metre: the
// number, a line as high as the marker is wide, starts beside the bars (they reach 4
// to either side) and rises in its second to no higher than they reach, under the
// name, which may be wide.
void buildDamageText(GameObject& root) {
  auto& behaviour = root.addComponent<DamageTextBehavior>();
  behaviour.startOffset = {-14.0f, 0.0f, 0.0f};
  behaviour.verticalSpeed = 3.0f;
  behaviour.fadeTime = 0.4f;
  ObjectRef label = child(root.ref(), "Text");
  auto& text = label->addComponent<TextMesh>();
  text.color = Color::yellow();
  text.characterSize = 10.0f;
}

void buildDeathParticles(GameObject& root) {
  auto& particles = root.addComponent<ParticleSystem>();
  particles.loop = false;
  particles.duration = 0.5f;
  particles.particleLifetime = 1.0f;
  particles.emissionRate = 60.0f;
  particles.startColor = {0.6f, 0.0f, 0.0f, 1.0f};
  particles.destroyWhenDone = true;
}

void buildHoverText(GameObject& root) {
  auto& text = root.addComponent<TextMesh>();
  text.color = Color::white();
  text.characterSize = 0.5f;
  root.addComponent<faceCamera>();
}

void buildTargetIcon(GameObject& root) {
  root.addComponent<TargetIconController>();
  root.addComponent<RespawnOnParentDestroy>();
  ObjectRef ring = child(root.ref(), "Ring");
  ring->transform().setLocalScale({2.0f, 0.1f, 2.0f});
  Renderer& renderer = ring->addComponent<Renderer>();
  renderer.mesh = "Ring";
  renderer.setColor(Color::yellow());
}

}  // namespace

void registerWorldPrefabs() {
  Resources::registerPrefab("Prefabs/MonsterIcon", buildMonsterIcon);
  Resources::registerPrefab("Prefabs/PlayerIcon", buildPlayerIcon);
  Resources::registerPrefab("Prefabs/DamageText", buildDamageText);
  Resources::registerPrefab("Prefabs/DeathParticles", buildDeathParticles);
  Resources::registerPrefab("Prefabs/HoverOverTextPrefab", buildHoverText);
  Resources::registerPrefab("Prefabs/TargetIcon", buildTargetIcon);
}

void buildWorldObjects(const ObjectRef& camera) {
  // The scene's target marker waits out of sight until something is selected.
  ObjectRef icon = Resources::instantiate("Prefabs/TargetIcon");
  icon->setName(kTargetIcon);
  icon->transform().setPosition({0.0f, -10000.0f, 0.0f});

  // Both outlive the scene once started; a later visit keeps the first ones.
  if (!InputLogic::getInputLogicSingleton()) GameObject::create("InputLogic")->addComponent<InputLogic>();
  if (!GameObject::find("EncounterInputLogic")) {
    auto& input = GameObject::create("EncounterInputLogic")->addComponent<EncounterInputLogic>();
    input.mainCameraIn = camera->getComponent<Camera>();
    // The map kit's camera, which the main camera copies, sees the world alike.
    if (MapSingletonHandler* map = MapSingletonHandler::MapSingleton) input.mainCameraIn2 = map->renderTextureCamera;
  }
}

}  // namespace meridian::assets
