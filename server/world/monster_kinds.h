#pragma once
// The kinds of monster that roam the world.

#include <cstdint>
#include <span>
#include <string_view>

namespace meridian::server {

struct MonsterKind {
  int id;
  std::string_view name;
  float baseHp, hpPerLevel;
  float baseMp, baseSp;
  float damage, damagePerLevel;
  double attackRange;  // metres
  std::int64_t attackIntervalMs;
  double noticeRange;                     // an aggressive kind goes for a player this near; 0: only when attacked
  double walkSpeed, chaseSpeed;           // metres per second
  int strength, agility, mind, vitality;  // at level 1, plus one per further level
  double lootChance;                      // that a spawned monster carries loot
  std::string_view lootName, lootType;
  bool burns;  // its hits set the player alight
};

std::span<const MonsterKind> monsterKinds();
const MonsterKind* monsterKind(int id);

}  // namespace meridian::server
