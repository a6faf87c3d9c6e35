#include "items/item_instance.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/engine/log.h"

namespace meridian {
namespace {

// The collator of the user's locale, made on first use and kept: opening one loads
// the locale's tailoring, far too slow for every comparison of a sort.
const icu::Collator* userCollator() {
  static const std::unique_ptr<icu::Collator> collator = [] {
    const std::string name =
        ItemInstance::collationLocale(std::getenv("LC_ALL"), std::getenv("LC_COLLATE"), std::getenv("LANG"));
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = name.empty() ? icu::Locale::getRoot() : icu::Locale(name.c_str());
    std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status)) {
      status = U_ZERO_ERROR;
      made.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    }
    if (U_FAILURE(status)) {
      Log::error(std::string("No collator for item names: ") + u_errorName(status));
      made.reset();
    }
    return made;
  }();
  return collator.get();
}

}  // namespace

std::string ItemInstance::collationLocale(const char* lcAll, const char* lcCollate, const char* lang) {
  std::string_view chosen;
  for (const char* value : {lcAll, lcCollate, lang}) {
    if (value && *value) {
      chosen = value;
      break;
    }
  }
  chosen = chosen.substr(0, chosen.find_first_of(".@"));
  // Tested after the cut, so "C.UTF-8" counts as "C".
  if (chosen == "C" || chosen == "POSIX") return {};
  return std::string(chosen);
}

std::int32_t ItemInstance::CompareToByName(const ItemInstance& x, const ItemInstance& y) {
  const icu::Collator* collator = userCollator();
  UErrorCode status = U_ZERO_ERROR;
  if (collator) {
    const UCollationResult result =
        collator->compareUTF8(icu::StringPiece(x.name.data(), static_cast<std::int32_t>(x.name.size())),
                              icu::StringPiece(y.name.data(), static_cast<std::int32_t>(y.name.size())), status);
    if (U_SUCCESS(status)) return static_cast<std::int32_t>(result);
  }
  // Without a collator the names still come in one fixed order.
  return x.name < y.name ? -1 : (y.name < x.name ? 1 : 0);
}

}  // namespace meridian
