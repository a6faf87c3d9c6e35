#pragma once
// The records of characters the server has told the client about: players (the
// player's own character included) and monsters. Plain data, shared by
// std::shared_ptr between the lists, the current target and the smoothers, so a
// record removed from its list stays valid for whoever still holds it.

#include <cstdint>
#include <glm/vec3.hpp>
#include <mutex>
#include <string>

#include "platform/engine/color.h"
#include "platform/engine/object_ref.h"

namespace meridian {

class CharacterInstance {
 public:
  enum class DamageType : std::int32_t {
    Poison = 0,
    Fire = 1,
    Ice = 2,
    Earth = 3,
    Natural = 4,
    Physical = 5,
    Wind = 6,
    Electrical = 7,
    Light = 8,
    Dark = 9,
    Holy = 10,
    Unholy = 11,
    Sonic = 12,
    Slashing = 13,
    Piercing = 14,
    Bashing = 15,
    Error = 16,
  };

  // The display object (its marker in the scene); the scene owns it and may
  // destroy it while the record lives on.
  ObjectRef attachedObject;
  double latitude = 0.0;
  double longitude = 0.0;
  float heading = 0.0f;
  // Local frame, metres; written for players only.
  glm::vec3 position{0.0f};
  glm::vec3 velocity{0.0f};
  std::int64_t UID = 0;
  // 0: no target.
  std::int64_t CurrentTargetUID = 0;
  bool currentTargetMonster = false;
  bool currentTargetPlayer = false;
  std::string name;
  std::int32_t strength = 0;
  std::int32_t agility = 0;
  std::int32_t mind = 0;
  std::int32_t vitality = 0;
  float HP = 0.0f;
  float MP = 0.0f;
  float SP = 0.0f;
  float MAXHP = 0.0f;
  float MAXMP = 0.0f;
  float MAXSP = 0.0f;
  // Set when the character is selected as the target.
  bool isPlayer = false;
  bool isMonster = false;
  std::int32_t XP = 0;
  std::int32_t nextLevelXP = 0;
  std::int32_t level = 0;
  Color objectColor = Color::black();
  // Faction colour code: 1 none, 2 red, 3 yellow, 4 blue.
  std::int32_t colorInt = 0;
  // When a report last told of it (records::reportStamp): a full list drops the
  // records told of longest ago.
  std::uint64_t lastReport = 0;

  // A re-entrant lock on the record while a message updates it; the main thread
  // is its only user, so it never waits.
  std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock(lock_); }

  void setXP(std::int32_t x) { XP = x; }
  std::int32_t getXP() const { return XP; }
  void setLevel(std::int32_t l) { level = l; }
  std::int32_t getLevel() const { return level; }
  void setNextLevelXP(std::int32_t x) { nextLevelXP = x; }
  std::int32_t getNextLevelXP() const { return nextLevelXP; }
  void setIsMonster(bool tf) { isMonster = tf; }
  bool getIsMonster() const { return isMonster; }
  void setIsPlayer(bool tf) { isPlayer = tf; }
  bool getIsPlayer() const { return isPlayer; }
  void setLatitude(double lat) { latitude = lat; }
  double getLatitude() const { return latitude; }
  void setLongitude(double longi) { longitude = longi; }
  double getLongitude() const { return longitude; }
  void attachDisplayObject(ObjectRef obj) { attachedObject = std::move(obj); }
  const ObjectRef& displayObject() const { return attachedObject; }
  void setPosition(glm::vec3 pos) { position = pos; }
  glm::vec3 getPosition() const { return position; }
  void setVelocity(glm::vec3 vel) { velocity = vel; }
  glm::vec3 getVelocity() const { return velocity; }
  void setName(std::string n) { name = std::move(n); }
  const std::string& getName() const { return name; }
  void setUID(std::int64_t id) { UID = id; }
  std::int64_t getUID() const { return UID; }
  void setCurrentTargetUID(std::int64_t t) { CurrentTargetUID = t; }
  std::int64_t getCurrentTargetUID() const { return CurrentTargetUID; }
  void setHP(float h) { HP = h; }
  float getHP() const { return HP; }
  void setMP(float h) { MP = h; }
  float getMP() const { return MP; }
  void setSP(float h) { SP = h; }
  float getSP() const { return SP; }
  void setMAXHP(float h) { MAXHP = h; }
  float getMAXHP() const { return MAXHP; }
  void setMAXMP(float h) { MAXMP = h; }
  float getMAXMP() const { return MAXMP; }
  void setMAXSP(float h) { MAXSP = h; }
  float getMAXSP() const { return MAXSP; }
  void setHeading(float h) { heading = h; }
  float getHeading() const { return heading; }
  void setCurrentTargetIsPlayer(bool tf) { currentTargetPlayer = tf; }
  bool getCurrentTargetIsPlayer() const { return currentTargetPlayer; }
  void setCurrentTargetIsMonster(bool tf) { currentTargetMonster = tf; }
  bool getCurrentTargetIsMonster() const { return currentTargetMonster; }

 private:
  std::recursive_mutex lock_;
};

class PlayerInstance : public CharacterInstance {};

class MonsterInstance : public CharacterInstance {
 public:
  // Item stacks the monster carries; a dead monster with loot stays on the map.
  std::int32_t inventoryStackCount = 0;

  void setInventoryStackCount(std::int32_t count) { inventoryStackCount = count; }
  std::int32_t getInventoryStackCount() const { return inventoryStackCount; }
};

}  // namespace meridian
