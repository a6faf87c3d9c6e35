#pragma once
// The server's reports of a busy world for the benchmarks: monsters and players
// placed at random around the origin, in the messages' own forms.

#include <random>
#include <string>

#include "server/protocol/messages.h"

namespace meridian::bench {

namespace proto = meridian::server::protocol;

// A monster within `reach` metres east and north of the origin (a square).
inline proto::MonsterLong monsterAround(std::int64_t uid, std::mt19937& rng, double reach) {
  std::uniform_real_distribution<double> around(-reach, reach);
  proto::MonsterLong m;
  m.uid = uid;
  m.name = "Wolf";
  m.state = "wander";
  m.latitude = around(rng) / 110000.0;
  m.longitude = around(rng) / 110000.0;
  m.hp = m.maxHp = 40;
  m.mp = m.maxMp = m.sp = m.maxSp = 10;
  m.targetUid = uid % 3 == 0 ? 1 : 0;
  return m;
}

inline proto::PlayerShort playerAround(std::int64_t uid, std::mt19937& rng, double reach) {
  std::uniform_real_distribution<double> around(-reach, reach);
  proto::PlayerShort p;
  p.uid = uid;
  p.name = "Player" + std::to_string(uid);
  p.latitude = around(rng) / 110000.0;
  p.longitude = around(rng) / 110000.0;
  p.hp = p.maxHp = 100;
  p.mp = p.maxMp = p.sp = p.maxSp = 50;
  return p;
}

}  // namespace meridian::bench
