#include "server/world/monster_kinds.h"

#include <array>

namespace meridian::server {
namespace {

constexpr std::array<MonsterKind, 5> kKinds = {{
    {1,   "Grey Wolf", 40, 14, 0, 40, 4,    1.0f,        3.0,        2200, 22.0,
     1.0, 1.8,         8,  12, 4, 8,  0.35, "Wolf Pelt", "Crafting", false},
    {2,   "Moss Golem", 70, 20, 0, 20, 7,    1.5f,       3.5,        3200, 0.0,
     0.6, 1.1,          14, 4,  4, 14, 0.45, "Iron Ore", "Crafting", false},
    {3,   "Ember Imp", 30, 10, 40, 20, 3,    0.8f,          4.0,       2000, 18.0,
     1.2, 2.0,         5,  10, 12, 5,  0.40, "Ember Shard", "Magical", true},
    {4,   "Marsh Toad", 25, 8, 0, 20, 2,    0.5f,       2.5,          2600, 0.0,
     0.8, 1.4,          4,  8, 3, 6,  0.25, "Toad Oil", "Consumable", false},
    {5,   "Bog Wraith", 45, 12, 60, 20, 5,    1.2f,          3.5,        2400, 15.0,
     0.9, 1.6,          6,  8,  14, 7,  0.30, "Wraith Silk", "Crafting", false},
}};

}  // namespace

std::span<const MonsterKind> monsterKinds() { return kKinds; }

// Linear search by id, not by position; an unknown id gives null, which callers must check.
const MonsterKind* monsterKind(int id) {
  for (const MonsterKind& k : kKinds) {
    if (k.id == id) return &k;
  }
  return nullptr;
}

}  // namespace meridian::server
