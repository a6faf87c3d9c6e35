// MONSTERLONG, MONSTERDESPAWNED and MONSTERDAMAGESHORT: the monsters around the
// client, their markers' meters and colours, and the damage numbers over them.

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/client_logic.h"
#include "core/record_bounds.h"
#include "location/location_tracking.h"
#include "platform/drawing/renderer.h"
#include "platform/engine/game_object.h"
#include "platform/engine/resources.h"
#include "platform/engine/time.h"
#include "wire/message_forms.h"
#include "wire/text.h"
#include "world/character_instance.h"
#include "world/monster_icon_behavior.h"
#include "world/monster_movement_interpolation.h"

namespace meridian {
namespace {

// Strength of a character for the danger ratio.
float total(const CharacterInstance& c) { return c.HP + c.MP + c.SP + c.MAXHP + c.MAXMP + c.MAXSP; }

Color lerp(Color a, Color b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Green fading to grey for weak monsters, yellow for a near match, red for
// stronger ones; a ratio that is not a number leaves black.
Color dangerColor(float r) {
  // A ratio of 0.5 gives half green and half grey, 0.25 gives three quarters grey and 0 plain
  // grey.
  if (r <= 0.5f) return lerp(Color::green(), Color::grey(), 1.0f - r);
  if (r < 1.0f) return Color::yellow();
  // Tested explicitly rather than left as the fallback, because NaN fails all three comparisons
  // and must reach the black below.
  if (r >= 1.0f) return Color::red();
  return Color::black();
}

glm::vec3 velocityOf(const std::vector<std::string_view>& f) {
  using text::line;
  namespace field = wire::monsterlong;
  return {static_cast<float>(text::parseDouble(line(f, field::velocityEast))),
          static_cast<float>(text::parseDouble(line(f, field::velocityUp))),
          static_cast<float>(text::parseDouble(line(f, field::velocityNorth)))};
}

glm::vec3 positionOf(const std::vector<std::string_view>& f, float height) {
  using text::line;
  namespace field = wire::monsterlong;
  return LocationTracking::toLocalFrame(text::parseDouble(line(f, field::latitude)),
                                        text::parseDouble(line(f, field::longitude)))
      .at(height);
}

// The target and the six points, stored one by one in this order.
void readTargetAndPoints(MonsterInstance& m, const std::vector<std::string_view>& f) {
  using text::line;
  namespace field = wire::monsterlong;
  m.CurrentTargetUID = text::parseInt64(line(f, field::CurrentTargetUID));
  m.HP = text::parseFloat(line(f, field::HP));
  m.MAXHP = text::parseFloat(line(f, field::MAXHP));
  m.MP = text::parseFloat(line(f, field::MP));
  m.MAXMP = text::parseFloat(line(f, field::MAXMP));
  m.SP = text::parseFloat(line(f, field::SP));
  m.MAXSP = text::parseFloat(line(f, field::MAXSP));
}

template <class T>
T& required(const ObjectRef& object, const char* what) {
  T* component = object->getComponent<T>();
  if (!component) throw MissingObjectError(std::string("the monster's display object has no ") + what);
  return *component;
}

void setShown(const ObjectRef& object, bool shown) {
  if (object) object->setActive(shown);
}

// The name panel and the three meters.
void setPanelShown(const MonsterIconBehavior& marker, bool shown) {
  setShown(marker.monsterIconCanvas, shown);
  setShown(marker.HealthMeter, shown);
  setShown(marker.StaminaMeter, shown);
  setShown(marker.MagicMeter, shown);
}

constexpr const char* kMonsterIcon = "Prefabs/MonsterIcon";

// Points the smoother of the display object at the reported position and velocity.
MonsterMovementInterpolation& aimSmoother(const ObjectRef& object, glm::vec3 position, glm::vec3 velocity) {
  auto& smoother = required<MonsterMovementInterpolation>(object, "monster smoother");
  // The smoother's update dereferences this without a check, so it must be set before its first
  // frame.
  smoother.monsterObject = object;
  smoother.latestPosition = position;
  smoother.velocity = velocity;
  // Uses the same clock as the smoother's update; each report thereby restarts the 120 seconds
  // after which the object is destroyed.
  smoother.lastUpdate = static_cast<float>(Time::realtimeSinceStartup());
  return smoother;
}

}  // namespace

void ClientLogic::handleMonsterLongData(const std::string& incoming) {
  using text::line;
  namespace field = wire::monsterlong;
  // Every monster in view is told of each second: its lines are read in place.
  static std::vector<std::string_view> f;
  text::splitLines(incoming, f);
  std::shared_ptr<MonsterInstance> m = getMonsterInstance(text::parseInt64(line(f, field::UID)));
  std::shared_ptr<PlayerInstance> self = getLocalPlayerReference();

  if (m) {
    auto recordLock = m->lock();
    m->lastReport = records::reportStamp();
    m->name = line(f, field::name);
    glm::vec3 p = positionOf(f, m->position.y);
    glm::vec3 v = velocityOf(f);
    readTargetAndPoints(*m, f);

    // Its display object went while its reports stopped: a new one stands where it is reported.
    if (!m->attachedObject) {
      m->attachedObject = Resources::instantiateRequired(kMonsterIcon);
      m->attachedObject->transform().setPosition(
          positionOf(f, static_cast<float>(text::parseDouble(line(f, field::height)))));
    }
    const ObjectRef& object = m->attachedObject;
    auto& marker = required<MonsterIconBehavior>(object, "monster marker");
    setPanelShown(marker, true);
    marker.healthRatio = m->HP / m->MAXHP;
    marker.staminaRatio = m->SP / m->MAXSP;
    marker.magicRatio = m->MP / m->MAXMP;

    if (self) {
      float r = total(*m) / total(*self);
      marker.bottomColor = dangerColor(r);
      marker.scale = r > 1.0f ? std::sqrt(r) : 1.0f;
      if (m->CurrentTargetUID == 0) {
        marker.topMesh->setEnabled(false);
        marker.speed = 1.0f;
      } else {
        marker.topMesh->setEnabled(true);
        if (m->CurrentTargetUID == self->UID) {
          marker.topColor = Color::red();
          marker.speed = 100.0f;
        } else {
          marker.topColor = Color::blue();
          marker.speed = 10.0f;
        }
      }
      if (marker.monsterIconCanvas) {
        if (TextMesh* label = marker.monsterIconCanvas->getComponentInChildren<TextMesh>()) label->text = m->name;
      }
    }
    object->setName(m->name);
    aimSmoother(object, p, v).setMonsterInstanceData(m);
  } else {
    m = std::make_shared<MonsterInstance>();
    m->UID = text::parseInt64(line(f, field::UID));
    m->latitude = text::parseDouble(line(f, field::latitude));
    m->longitude = text::parseDouble(line(f, field::longitude));
    readTargetAndPoints(*m, f);
    m->inventoryStackCount = text::parseInt32(line(f, field::inventoryStackCount));
    glm::vec3 p = positionOf(f, static_cast<float>(text::parseDouble(line(f, field::height))));
    glm::vec3 v = velocityOf(f);
    m->name = line(f, field::name);
    m->lastReport = records::reportStamp();
    ClientMonstersList.push_back(m);
    // The target stays whatever else goes.
    records::keepWithin(
        ClientMonstersList, records::kMostMonsters, records::Kind::Monsters,
        [&](const MonsterInstance& held) { return &held == currentTarget.get(); },
        [](const std::shared_ptr<MonsterInstance>& gone) { GameObject::destroy(gone->attachedObject); });

    ObjectRef object = Resources::instantiateRequired(kMonsterIcon);
    auto objectLock = object->lock();
    object->transform().setPosition(p);
    m->attachedObject = object;
    if (self) {
      auto& marker = required<MonsterIconBehavior>(object, "monster marker");
      marker.bottomColor = dangerColor(total(*m) / total(*self));
      // Canvas, meters, size and top mark come with the monster's next report.
      setPanelShown(marker, false);
    }
    aimSmoother(object, p, v).setMonsterInstanceData(m);
  }
  updateCurrentObjectSelectionText();
}

void ClientLogic::handleMonsterDespawnedData(const std::string& incoming) {
  namespace field = wire::monsterdespawned;
  const std::vector<std::string> f = text::splitLines(incoming);
  std::shared_ptr<MonsterInstance> m = getMonsterInstance(text::parseInt64(text::line(f, field::UID)));
  if (!m) return;
  m->HP = 0.0f;
  ClientMonstersList.erase(std::find(ClientMonstersList.begin(), ClientMonstersList.end(), m));
  GameObject::destroy(m->attachedObject);
}

void ClientLogic::handleMonsterDamageNotification(const std::string& incoming) {
  namespace field = wire::monsterdamageshort;
  const std::vector<std::string> f = text::splitLines(incoming);
  std::shared_ptr<MonsterInstance> m = getMonsterInstance(text::parseInt64(text::line(f, field::UID)));
  float amount = text::parseFloat(text::line(f, field::amount));
  if (!m) return;
  m->HP -= amount;
  if (!m->attachedObject) return;
  auto* marker = m->attachedObject->getComponent<MonsterIconBehavior>();
  if (!marker) return;

  ObjectRef damage = Resources::instantiate("Prefabs/DamageText");
  if (!damage) return;
  TextMesh* label = damage->getComponentInChildren<TextMesh>();
  if (!label) return;
  label->text = text::formatRounded(amount);
  const glm::quat none(1.0f, 0.0f, 0.0f, 0.0f);
  damage->transform().setParent(&marker->monsterIconCanvas->transform());
  damage->transform().setLocalPosition(glm::vec3(0.0f));
  damage->transform().setLocalRotation(none);
  label->transform().setLocalPosition(glm::vec3(0.0f));
  label->transform().setLocalRotation(none);
}

void ClientLogic::DrawLine(glm::vec3 start, glm::vec3 end, Color color, float duration) {
  ObjectRef line = GameObject::create("DebugLine");
  auto& renderer = line->addComponent<LineRenderer>();
  renderer.start = start;
  renderer.end = end;
  renderer.material.shader = "Particles/Alpha Blended Premultiply";
  renderer.material.color = color;
  // Longer lines are thinner: distance 0 gives width 10, 4 gives 2 and 9 gives 1. The added 1
  // keeps the divisor above zero.
  float width = 10.0f / (glm::distance(start, end) + 1.0f);
  renderer.startWidth = width;
  renderer.endWidth = width;
  line->addComponent<DestroyAfterSeconds>(duration);
}

}  // namespace meridian
