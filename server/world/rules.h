#pragma once
// The numbers of character progress and combat.

#include <array>
#include <cstdint>

namespace meridian::server::rules {

struct Attributes {
  int strength = 10, agility = 10, mind = 10, vitality = 10;
  std::int64_t sum() const {
    return std::int64_t{strength} + std::int64_t{agility} + std::int64_t{mind} + std::int64_t{vitality};
  }
};

inline float maxHp(const Attributes& a, int level) { return 50.0f + 10.0f * a.vitality + 5.0f * level; }
inline float maxMp(const Attributes& a, int level) { return 20.0f + 8.0f * a.mind + 3.0f * level; }
inline float maxSp(const Attributes& a, int level) { return 20.0f + 8.0f * a.agility + 3.0f * level; }

// Experience a character of `level` must exceed before it may rise to the next level
// (the total of all experience so far, which never resets).
inline int nextLevelXp(int level) { return 100 * level * (level + 1) / 2; }

constexpr int kMaxLevel = 60;
constexpr int kPointsPerLevel = 5;

enum class LevelUpCheck { Accepted, NotEnoughExperience, AtMaxLevel, AttributeLowered, WrongTotal };

// A level-up asks for the new attribute totals: each at least the old value, and five
// points more in all.
inline LevelUpCheck checkLevelUp(int level, int xp, const Attributes& now, const Attributes& wanted) {
  if (level >= kMaxLevel) return LevelUpCheck::AtMaxLevel;
  if (xp <= nextLevelXp(level)) return LevelUpCheck::NotEnoughExperience;
  if (wanted.strength < now.strength || wanted.agility < now.agility || wanted.mind < now.mind ||
      wanted.vitality < now.vitality) {
    return LevelUpCheck::AttributeLowered;
  }
  if (wanted.sum() != now.sum() + kPointsPerLevel) return LevelUpCheck::WrongTotal;
  return LevelUpCheck::Accepted;
}

inline const char* describe(LevelUpCheck c) {
  switch (c) {
    case LevelUpCheck::Accepted: return "accepted";
    case LevelUpCheck::NotEnoughExperience: return "not_enough_experience";
    case LevelUpCheck::AtMaxLevel: return "at_max_level";
    case LevelUpCheck::AttributeLowered: return "attribute_lowered";
    case LevelUpCheck::WrongTotal: return "points_not_five";
  }
  return "?";
}

// The four abilities of the encounter screen. Cooldowns stay within the client's own
// ten seconds per button, so the server never refuses a press the client allowed.
struct Ability {
  const char* name;
  double range;  // metres to the target
  std::int64_t cooldownMs;
  float mpCost, spCost;
  float baseDamage;
  float perStrength, perAgility, perMind;
};

constexpr std::array<Ability, 4> kAbilities = {{
    {"Strike", 12.0, 1500, 0, 0, 6, 0.8f, 0, 0},
    {"Fire Bolt", 35.0, 6000, 10, 0, 8, 0, 0, 1.0f},        // sets the target alight
    {"Frost Lance", 30.0, 8000, 0, 10, 5, 0, 0.8f, 0},      // holds the target in place
    {"Second Wind", 20.0, 10000, 15, 0, 4, 0.5f, 0, 0.5f},  // and regenerates the attacker
}};

inline float abilityDamage(const Ability& a, const Attributes& at) {
  return a.baseDamage + a.perStrength * at.strength + a.perAgility * at.agility + a.perMind * at.mind;
}

// Experience for defeating a monster; little for one far below the player's level.
inline int killXp(int monsterLevel, int playerLevel) {
  int xp = 20 + 10 * monsterLevel;
  if (playerLevel - monsterLevel >= 5) xp = 5;
  return xp;
}

}  // namespace meridian::server::rules
