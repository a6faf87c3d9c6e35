#pragma once
// One inventory as the server describes it in INVENTORYLONG: a container of item
// stacks, owned by a player, a non-player character or a faction, or lying in the
// world.

#include <cstdint>
#include <memory>
#include <vector>

#include "items/item_instance.h"

namespace meridian {

class InventoryInstance {
 public:
  // The key for updates.
  std::int64_t inventoryUID = 0;
  // A container on the ground.
  bool InWorldSpace = false;
  double lat = 0.0;
  double lon = 0.0;
  bool ownedByPlayer = false;
  std::int64_t owningPlayerUID = 0;
  bool ownedByNonPlayer = false;
  std::int64_t owningNonPlayerUID = 0;
  bool ownedByFaction = false;
  std::int64_t owningFactionUID = 0;
  // The stacks it holds, in the order of the last INVENTORYLONG.
  std::vector<std::shared_ptr<ItemInstance>> Inventory;

  void setInventoryUID(std::int64_t id) { inventoryUID = id; }
  std::int64_t getInventoryUID() const { return inventoryUID; }
  void setInWorldSpace(bool tf) { InWorldSpace = tf; }
  bool getInWorldSpace() const { return InWorldSpace; }
  void setLat(double l) { lat = l; }
  double getLat() const { return lat; }
  void setLon(double l) { lon = l; }
  double getLon() const { return lon; }
  void setOwnedByPlayer(bool tf) { ownedByPlayer = tf; }
  bool getOwnedByPlayer() const { return ownedByPlayer; }
  void setOwningPlayerUID(std::int64_t id) { owningPlayerUID = id; }
  std::int64_t getOwningPlayerUID() const { return owningPlayerUID; }
  void setOwnedByNonPlayer(bool tf) { ownedByNonPlayer = tf; }
  bool getOwnedByNonPlayer() const { return ownedByNonPlayer; }
  void setOwningNonPlayerUID(std::int64_t id) { owningNonPlayerUID = id; }
  std::int64_t getOwningNonPlayerUID() const { return owningNonPlayerUID; }
  void setOwnedByFaction(bool tf) { ownedByFaction = tf; }
  bool getOwnedByFaction() const { return ownedByFaction; }
  void setOwningFactionUID(std::int64_t id) { owningFactionUID = id; }
  std::int64_t getOwningFactionUID() const { return owningFactionUID; }
  const std::vector<std::shared_ptr<ItemInstance>>& getInventory() const { return Inventory; }
};

}  // namespace meridian
