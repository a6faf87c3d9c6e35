#pragma once
// The server's reports of a busy world for the benchmarks: monsters and players
// placed at random around the origin, in the messages' own forms.

#include <random>
#include <string>
#include <vector>

#include "core/client_logic.h"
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

// The reports of the local player (UID 1) and the other players first, then the
// monsters; a frame takes a tenth of them, so that everyone reports every ten frames.
class BusyWorld {
 public:
  BusyWorld(int players, int monsters, double reach) {
    std::mt19937 rng(7);
    ClientLogic::localPlayerUID = 1;
    for (int i = 0; i < players; ++i) reports_.push_back(proto::playerShort(playerAround(1 + i, rng, reach)));
    for (int i = 0; i < monsters; ++i) {
      reports_.push_back(proto::monsterLong(monsterAround(2000000000000 + i, rng, reach)));
    }
  }
  // Everyone known and placed: each report twice, as a first sight and an update.
  void populate(ClientLogic& logic) const {
    for (const std::string& r : reports_) {
      logic.dispatch(r);
      logic.dispatch(r);
    }
  }
  void reportsOfOneFrame(ClientLogic& logic) {
    for (std::size_t i = 0; i < reports_.size() / 10; ++i) logic.dispatch(reports_[next_++ % reports_.size()]);
  }

 private:
  std::vector<std::string> reports_;
  std::size_t next_ = 0;
};

}  // namespace meridian::bench
