#include "items/item_index.h"

#include "items/item_instance.h"

namespace meridian {

const ItemIndex::Records* ItemIndex::find(const Records& list, std::int64_t uid) {
  if (followed_ != list.size()) rebuild(list);
  auto at = byUid_.find(uid);
  return at == byUid_.end() ? nullptr : &at->second;
}

void ItemIndex::appended(const Records& list, const std::shared_ptr<ItemInstance>& item) {
  if (followed_ + 1 != list.size()) {
    // Something else changed the list since.
    rebuild(list);
    return;
  }
  byUid_[item->UID].push_back(item);
  followed_ = list.size();
}

void ItemIndex::clear() {
  byUid_.clear();
  followed_ = 0;
}

void ItemIndex::rebuild(const Records& list) {
  byUid_.clear();
  for (const auto& item : list) byUid_[item->UID].push_back(item);
  followed_ = list.size();
}

}  // namespace meridian
