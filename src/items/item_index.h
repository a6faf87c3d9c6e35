#pragma once
// ClientLogic::ClientItemList by UID, kept beside the list so that an inventory
// message naming many stacks finds each in constant time, while the list stays as
// its readers know it. The item handler, the list's one writer, tells the index of
// each record it appends; a list whose length differs from what the index has
// followed (cleared, or filled by other code) is read again whole before a lookup.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace meridian {

class ItemInstance;

class ItemIndex {
 public:
  using Records = std::vector<std::shared_ptr<ItemInstance>>;

  // The records of `list` with this UID, in list order, or null when there are none.
  // The result stays valid until the next append or clear.
  const Records* find(const Records& list, std::int64_t uid);
  // `item` was appended to `list`.
  void appended(const Records& list, const std::shared_ptr<ItemInstance>& item);
  void clear();

 private:
  void rebuild(const Records& list);

  std::unordered_map<std::int64_t, Records> byUid_;
  std::size_t followed_ = 0;
};

}  // namespace meridian
