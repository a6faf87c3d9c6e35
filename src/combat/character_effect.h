#pragma once
// One effect instance on a character as the server describes it (damage over time,
// regeneration, stun, death state ...). The client only stores and shows it; it
// computes nothing of the effect itself.

#include <cstdint>
#include <string>

#include "platform/engine/object_ref.h"
#include "world/character_instance.h"

namespace meridian {

class CharacterEffect {
 public:
  enum class EffectType : std::int32_t {
    ERROR = 0,
    COMBATDAMAGE = 1,
    HP = 2,
    HPREGEN = 3,
    MP = 4,
    MPREGEN = 5,
    SP = 6,
    SPREGEN = 7,
    STUNPARALYZE = 8,
    PRIMARYATTACKATHALFDMG = 9,
    DEATHSTATE = 10,
    RESURRECTIONSICKNESS = 11,
  };

  // The kind of effect.
  std::int64_t effectUID = -1;
  std::string effectLabel = "Error";
  EffectType AppliedEffect = EffectType::ERROR;
  CharacterInstance::DamageType DamageType = CharacterInstance::DamageType::Error;
  // Remaining time in seconds; lowered by messages, counted down by the icon.
  float duration = 0.0f;
  // The fields below are carried for the server's model; no message fills them.
  float tickLength = 0.0f;
  float numTicks = 0.0f;
  float magnitude = 0.0f;
  std::string Special1String;
  float Special1Chance = 0.0f;
  std::int64_t Special1UID = 0;
  std::string Special2String;
  float Special2Chance = 0.0f;
  std::int64_t Special2UID = 0;
  ObjectRef ModifiedCharacter;
  ObjectRef PerformingCharacter;
  std::int64_t dynamicDuration = 0;
  std::int64_t dynamicTickLength = 0;
  std::int64_t dynamicTickCount = 0;
  std::int64_t dynamicMagnitude = 0;
  std::int64_t startTime = 0;
  std::int32_t ticksProcessed = 0;
  std::int64_t lastTickTime = 0;
  // This effect instance: the key under which updates find the record.
  std::int64_t activeUID = 0;
  // The effect's icon; reads as none once the icon has destroyed itself.
  ObjectRef icon;
  // When a message last told of it (records::reportStamp): a full list drops the
  // effects told of longest ago.
  std::uint64_t lastReport = 0;

  // Nothing shows the record any more and nothing will: its time ran out more than
  // ten seconds ago and its icon is gone. Messages never lengthen the time, so a
  // record kept past this could only flash up and vanish again.
  bool hasExpired() const { return duration < kIconLifetimeAfterExpiry && !icon; }

  // Below this remaining time the icon destroys itself.
  static constexpr float kIconLifetimeAfterExpiry = -10.0f;
};

}  // namespace meridian
