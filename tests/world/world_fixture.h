#pragma once
// A client with the world's prefabs in a clean engine, and the server's own
// message forms to feed its handlers, so the tests also hold both sides to one form.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/asset_builders.h"
#include "core/client_logic.h"
#include "core/scene_names.h"
#include "location/location_tracking.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene_manager.h"
#include "server/protocol/messages.h"
#include "support/engine_test.h"
#include "wire/text.h"
#include "world/character_instance.h"

namespace meridian::testing {

namespace proto = server::protocol;

class WorldTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    assets::registerWorldPrefabs();
    SceneManager::registerScene(assets::kEncounter, [] {});
    SceneManager::loadScene(assets::kEncounter);
    logic = &GameObject::create("ClientLogic")->addComponent<ClientLogic>();
  }

  // The message with line `index` replaced.
  static std::string withLine(const std::string& message, std::size_t index, const std::string& value) {
    std::vector<std::string> lines = text::splitLines(message);
    lines.at(index) = value;
    return join(lines);
  }
  // The message cut to its first `count` lines.
  static std::string firstLines(const std::string& message, std::size_t count) {
    std::vector<std::string> lines = text::splitLines(message);
    lines.resize(count);
    return join(lines);
  }
  static std::string join(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
    return out;
  }

  // A player 'east' and 'north' metres from the origin.
  static proto::PlayerShort player(std::int64_t uid, double east = 0, double north = 0) {
    proto::PlayerShort p;
    p.uid = uid;
    p.name = "Player" + std::to_string(uid);
    p.longitude = east / 110000.0;
    p.latitude = north / 110000.0;
    p.hp = p.maxHp = 100;
    p.mp = p.maxMp = 50;
    p.sp = p.maxSp = 50;
    p.level = 3;
    p.xp = 10;
    p.nextLevelXp = 300;
    p.strength = p.agility = p.mind = p.vitality = 10;
    return p;
  }
  static proto::MonsterLong monster(std::int64_t uid, double east = 0, double north = 0) {
    proto::MonsterLong m;
    m.uid = uid;
    m.name = "Wolf";
    m.state = "idle";
    m.longitude = east / 110000.0;
    m.latitude = north / 110000.0;
    m.hp = m.maxHp = 40;
    m.mp = m.maxMp = 10;
    m.sp = m.maxSp = 20;
    return m;
  }

  // The local player, described by the server.
  std::shared_ptr<PlayerInstance> becomeLocalPlayer(const proto::PlayerShort& p) {
    ClientLogic::localPlayerUID = p.uid;
    logic->handlePlayerShortData(proto::playerShort(p));
    return ClientLogic::getLocalPlayerReference();
  }

  ClientLogic* logic = nullptr;
};

}  // namespace meridian::testing
