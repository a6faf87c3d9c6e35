// The zone host's value parser: a descriptor, a line feed, then a value text for it.
// Both may refuse with ZoneError and nothing else; a value they take must fit what
// the descriptor says.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "zones/zone_parameter.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "zone parameter: %s\n", what);
  std::abort();
}

// An int32 or a float widens to double exactly, so the value is compared without rounding. The
// finite check matters for infinity, which an infinite bound would let through; NaN fails the
// comparisons anyway.
bool within(const meridian::ZoneParameter& p, double v) { return std::isfinite(v) && v >= p.lowest && v <= p.highest; }

void check(const meridian::ZoneParameter& p, const meridian::ZoneParameter::Value& value) {
  using Type = meridian::ZoneParameter::Type;
  switch (p.type) {
    case Type::Int32:
      if (!within(p, std::get<std::int32_t>(value))) fail("an integer outside its bounds");
      break;
    case Type::Single:
      if (!within(p, std::get<float>(value))) fail("a number outside its bounds");
      break;
    case Type::Color: {
      const meridian::Color& c = std::get<meridian::Color>(value);
      if (!within(p, c.r) || !within(p, c.g) || !within(p, c.b) || !within(p, c.a))
        fail("a channel outside its bounds");
      break;
    }
    case Type::Enum: {
      const std::int32_t n = std::get<std::int32_t>(value);
      bool known = false;
      for (const auto& v : p.enumValues) known = known || v.number == n;
      if (!known) fail("an enumeration number the descriptor does not list");
      break;
    }
    default: break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t feed = input.find('\n');
  const std::string_view descriptor = input.substr(0, feed);
  // Only the first line feed divides: "a\nb\nc" gives "a" and "b\nc". Without one, substr(0, npos)
  // makes the whole input the descriptor and the value text is empty.
  const std::string_view value = feed == std::string_view::npos ? std::string_view() : input.substr(feed + 1);
  meridian::ZoneParameter parameter;
  try {
    parameter = meridian::ZoneParameter::parse(descriptor);
  } catch (const meridian::ZoneError&) {
    return 0;
  }
  (void)parameter.accepted();
  // A refusal by read() ends the run quietly, while a failed check aborts instead of throwing, so
  // this catch cannot hide it.
  try {
    check(parameter, parameter.read(value));
  } catch (const meridian::ZoneError&) {
  }
  return 0;
}
