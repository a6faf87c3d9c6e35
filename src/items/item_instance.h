#pragma once
// One item stack as the server describes it in ITEMLONG. The client takes no
// decisions about items: every change comes from the server.

#include <cstdint>
#include <memory>
#include <string>

namespace meridian {

class InventoryInstance;

class ItemInstance {
 public:
  enum class ItemType : std::int32_t {
    ERROR = 0,
    CRAFTING = 1,
    WEAPON = 2,
    WEARABLE = 3,
    CONSUMABLE = 4,
    COMMODITY = 5,
  };

  enum class ItemSubType : std::int32_t {
    ERROR = 0,
    ORGANICS = 1,
    ORES = 2,
    METALS = 3,
    MAGICAL = 4,
    SLASH = 5,
    RANGED = 6,
    BLUNT = 7,
    STAFF = 8,
    HELM = 9,
    AMULET = 10,
    RING = 11,
    BACK = 12,
    CHEST = 13,
    LEGS = 14,
    BELT = 15,
    UTILITY = 16,
    BOOTS = 17,
    POTIONS = 18,
    TOOLS = 19,
    GEM = 20,
    FARMING = 21,
    STRUCTURAL = 22,
  };

  // The key for updates.
  std::int64_t UID = 0;
  // The panel sorts by it.
  std::string name;
  // The kind of item in the server's words.
  std::string itemTypeName;
  // No message fills these two.
  ItemType itemType = ItemType::ERROR;
  ItemSubType itemSubType = ItemSubType::ERROR;
  // The inventory as last sent, and the record whose list holds the stack. Weak,
  // since that record's list holds this one: the two lists own both.
  std::int64_t containingInventoryUID = 0;
  std::weak_ptr<InventoryInstance> containingInventoryObject;
  bool isEquipped = false;
  std::int32_t itemCount = 1;

  void setUID(std::int64_t id) { UID = id; }
  std::int64_t getUID() const { return UID; }
  void setName(std::string n) { name = std::move(n); }
  const std::string& getName() const { return name; }
  void setItemTypeName(std::string n) { itemTypeName = std::move(n); }
  const std::string& getItemTypeName() const { return itemTypeName; }
  void setItemType(ItemType t) { itemType = t; }
  ItemType getItemType() const { return itemType; }
  void setItemSubType(ItemSubType t) { itemSubType = t; }
  ItemSubType getItemSubType() const { return itemSubType; }
  void setContainingInventoryUID(std::int64_t id) { containingInventoryUID = id; }
  std::int64_t getContainingInventoryUID() const { return containingInventoryUID; }
  void setContainingInventoryObject(const std::shared_ptr<InventoryInstance>& inventory) {
    containingInventoryObject = inventory;
  }
  std::shared_ptr<InventoryInstance> getContainingInventoryObject() const { return containingInventoryObject.lock(); }
  void setIsEquipped(bool tf) { isEquipped = tf; }
  bool getIsEquipped() const { return isEquipped; }
  void setItemCount(std::int32_t count) { itemCount = count; }
  std::int32_t getItemCount() const { return itemCount; }

  // Negative, 0 or positive as x's name sorts before, with or after y's in the
  // user's language (ICU's collator for the user's locale).
  static std::int32_t CompareToByName(const ItemInstance& x, const ItemInstance& y);

  // The locale whose order CompareToByName follows: the first of LC_ALL,
  // LC_COLLATE and LANG that is set and not empty, without its encoding and
  // modifier ("de_DE.UTF-8@euro" gives "de_DE"); "C" and "POSIX" give "", the
  // root order of the Unicode collation algorithm.
  static std::string collationLocale(const char* lcAll, const char* lcCollate, const char* lang);
};

}  // namespace meridian
