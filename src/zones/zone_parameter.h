#pragma once
// One zone parameter as its descriptor describes it: six fields separated by "|"
// (name, value type, lowest value, highest value, "1", description), and what a
// value text written by a host means for it.

#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/engine/color.h"

namespace meridian {

// A descriptor that does not read, a parameter no plugin has, or a value that does
// not fit its parameter; the text says which, and what would fit.
class ZoneError : public std::runtime_error {
 public:
  explicit ZoneError(const std::string& what) : std::runtime_error(what) {}
};

struct ZoneParameter {
  enum class Type { Int32, Single, Boolean, String, Color, Texture, Texture2D, Vector2, Vector3, Vector4, Enum };
  struct EnumValue {
    std::int32_t number;
    std::string name;
    bool operator==(const EnumValue&) const = default;
  };
  // Integers and enumeration numbers are std::int32_t; texts and picture names std::string.
  using Value = std::variant<std::int32_t, float, bool, std::string, Color, glm::vec2, glm::vec3, glm::vec4>;

  // Throws ZoneError for anything but six fields with a known type and decimal
  // bounds; for integers and numbers the lowest must not exceed the highest.
  static ZoneParameter parse(std::string_view descriptor);

  // The value a text stands for. Integers and numbers must lie within the bounds,
  // colour channels too; an enumeration takes one of its numbers or names; vectors
  // take their numbers separated by ",". Throws ZoneError naming what fits.
  Value read(std::string_view text) const;
  // What read() takes, in a person's words, with the descriptor's own bounds.
  std::string accepted() const;

  std::string name;
  Type type = Type::String;
  // Field 2 as written.
  std::string typeText;
  // The values of an enumeration, in the descriptor's order.
  std::vector<EnumValue> enumValues;
  // Fields 3 and 4 as written, and their values.
  std::string lowestText;
  std::string highestText;
  double lowest = 0.0;
  double highest = 0.0;
  std::string flag;
  std::string description;
};

}  // namespace meridian
