// The quest marker, "Prefabs/QuestIcon": a beacon standing on the stage's place, a
// canvas over it with the stage's title and description, and a glow of particles.

#include "assets/asset_builders.h"
#include "platform/drawing/renderer.h"
#include "platform/drawing/ui.h"
#include "platform/engine/resources.h"
#include "quests/quest_icon_behavior.h"
#include "quests/quest_icon_particle_system_limiter.h"
#include "world/face_camera.h"

namespace meridian::assets {
namespace {

// The links between the parts are set here by hand: the marker gets its canvas and both texts, the
// limiter its particle system. The references marker and limiter stay in use while further
// components are added, so addComponent must not move the ones already there.
void buildQuestIcon(GameObject& root) {
  auto& marker = root.addComponent<QuestIconBehavior>();
  auto& limiter = root.addComponent<QuestIconParticleSystemLimiter>();
  ObjectRef self = root.ref();

  ObjectRef beacon = child(self, "Beacon");
  beacon->transform().setLocalPosition({0.0f, 3.0f, 0.0f});
  beacon->transform().setLocalScale({0.6f, 3.0f, 0.6f});
  Renderer& renderer = beacon->addComponent<Renderer>();
  renderer.mesh = "Cylinder";
  renderer.setColor({1.0f, 0.85f, 0.2f, 1.0f});

  ObjectRef canvas = child(self, "QuestIconCanvas");
  canvas->transform().setLocalPosition({0.0f, 8.0f, 0.0f});
  canvas->transform().setLocalScale(glm::vec3(0.1f));
  canvas->addComponent<UIAlwaysFaceCamera>();
  marker.questIconCanvas = canvas;
  Text& title = widget<Text>(canvas, "Title");
  title.color = Color::yellow();
  marker.titleText = &title;
  ObjectRef description = child(canvas, "Description");
  // The offset is in canvas units, which the canvas scale of 0.1 shrinks: -12 becomes 1.2 below
  // the canvas origin, so about 8 - 1.2 = 6.8 above the root while the canvas stands upright.
  description->transform().setLocalPosition({0.0f, -12.0f, 0.0f});
  Text& descriptionText = description->addComponent<Text>();
  descriptionText.color = Color::white();
  marker.descriptionText = &descriptionText;

  ObjectRef glow = child(self, "Particles");
  glow->transform().setLocalPosition({0.0f, 0.5f, 0.0f});
  auto& particles = glow->addComponent<ParticleSystem>();
  particles.particleLifetime = 2.0f;
  // At 12 particles a second, each living 2 seconds, about 24 are alive at once if nothing changes
  // the rate.
  particles.emissionRate = 12.0f;
  particles.startSize = 0.4f;
  particles.startColor = {1.0f, 0.9f, 0.4f, 0.8f};
  limiter.questIconParticleSystem = &particles;
}

}  // namespace

void registerQuestPrefabs() { Resources::registerPrefab(QuestIconBehavior::kPrefab, buildQuestIcon); }

}  // namespace meridian::assets
