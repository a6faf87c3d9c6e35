#include "zones/zone_parameter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include "wire/text.h"

namespace meridian {
namespace {

using Type = ZoneParameter::Type;

constexpr std::array<std::pair<std::string_view, Type>, 10> kTypeNames{{
    {"System.Int32", Type::Int32},
    {"System.Single", Type::Single},
    {"System.Boolean", Type::Boolean},
    {"string", Type::String},
    {"Scenery.Color", Type::Color},
    {"Scenery.Texture", Type::Texture},
    {"Scenery.Texture2D", Type::Texture2D},
    {"Scenery.Vector2", Type::Vector2},
    {"Scenery.Vector3", Type::Vector3},
    {"Scenery.Vector4", Type::Vector4},
}};

constexpr std::string_view kEnumOpen = "Enum{";

std::optional<std::int32_t> integer(std::string_view text) {
  try {
    return text::parseInt32(text);
  } catch (const text::ParseError&) {
    return std::nullopt;
  }
}

// A finite number; infinities and NaN fit no parameter.
std::optional<float> number(std::string_view text) {
  try {
    float value = text::parseFloat(text);
    if (std::isfinite(value)) return value;
  } catch (const text::ParseError&) {
  }
  return std::nullopt;
}

// "Enum{1='val1',2='val2'}": numbers and quoted names, at least one, none twice.
std::vector<ZoneParameter::EnumValue> parseEnumValues(std::string_view typeText) {
  const ZoneError bad("enumeration not of the form Enum{1='name',...}: " + std::string(typeText));
  std::string_view body = typeText.substr(kEnumOpen.size());
  // The empty test comes first because back() on an empty view is undefined; "Enum{" alone ends
  // here.
  if (body.empty() || body.back() != '}') throw bad;
  body.remove_suffix(1);
  std::vector<ZoneParameter::EnumValue> values;
  // Commas split before quotes are looked at, so a name cannot hold one: 1='a,b' gives the piece
  // 1='a, which the tests below refuse.
  for (std::string_view pair : text::split(body, ',')) {
    std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) throw bad;
    std::optional<std::int32_t> numberOf = integer(pair.substr(0, equals));
    std::string_view quoted = pair.substr(equals + 1);
    // Three characters are the two quotes and a name of at least one.
    if (!numberOf || quoted.size() < 3 || quoted.front() != '\'' || quoted.back() != '\'') throw bad;
    std::string name(quoted.substr(1, quoted.size() - 2));
    if (name.find('\'') != std::string::npos) throw bad;
    for (const auto& seen : values) {
      // read() stops at the first match, so a repeated number or name would hide the later entry.
      if (seen.number == *numberOf || seen.name == name) throw bad;
    }
    values.push_back({*numberOf, std::move(name)});
  }
  return values;
}

double bound(Type type, std::string_view text, std::string_view descriptor) {
  std::optional<double> value;
  if (type == Type::Int32) {
    if (auto i = integer(text)) value = *i;
  } else if (auto f = number(text)) {
    // Widened from float, as values are in read(), so a value equal to its bound passes: the float
    // nearest 0.1 lies slightly above 0.1 and would fail against a highest value parsed straight
    // to double.
    value = *f;
  }
  if (!value) throw ZoneError("bound is not a decimal number: " + std::string(descriptor));
  return *value;
}

std::size_t vectorSize(Type type) {
  switch (type) {
    case Type::Vector2: return 2;
    case Type::Vector3: return 3;
    case Type::Vector4: return 4;
    case Type::Color: return 4;
    // The other types have no component count; read() returns or throws for them before asking.
    default: return 0;
  }
}

}  // namespace

ZoneParameter ZoneParameter::parse(std::string_view descriptor) {
  std::vector<std::string_view> fields = text::split(descriptor, '|');
  if (fields.size() != 6) throw ZoneError("zone parameter descriptor without six fields: " + std::string(descriptor));
  ZoneParameter p;
  p.name = fields[0];
  if (p.name.empty()) throw ZoneError("zone parameter descriptor without a name: " + std::string(descriptor));
  p.typeText = fields[1];
  if (p.typeText.starts_with(kEnumOpen)) {
    p.type = Type::Enum;
    p.enumValues = parseEnumValues(p.typeText);
  } else {
    auto known = std::find_if(kTypeNames.begin(), kTypeNames.end(),
                              [&](const auto& entry) { return entry.first == p.typeText; });
    if (known == kTypeNames.end()) throw ZoneError("unknown zone parameter type: " + std::string(descriptor));
    p.type = known->second;
  }
  p.lowestText = fields[2];
  p.highestText = fields[3];
  // Bounds are read for every type, so even a text or vector descriptor must carry decimal ones,
  // though read() compares only integers, numbers and colour channels with them.
  p.lowest = bound(p.type, p.lowestText, descriptor);
  p.highest = bound(p.type, p.highestText, descriptor);
  if ((p.type == Type::Int32 || p.type == Type::Single || p.type == Type::Color) && p.lowest > p.highest) {
    throw ZoneError("lowest value above the highest: " + std::string(descriptor));
  }
  // The flag is stored as written, with no check on its content.
  p.flag = fields[4];
  p.description = fields[5];
  return p;
}

std::string ZoneParameter::accepted() const {
  switch (type) {
    case Type::Int32: return "a whole number from " + lowestText + " to " + highestText;
    case Type::Single: return "a number from " + lowestText + " to " + highestText;
    case Type::Boolean: return "True or False (or 1 or 0)";
    case Type::String: return "any text";
    case Type::Texture:
    case Type::Texture2D: return "the name of a picture";
    case Type::Color: return "a colour R,G,B,A of four numbers from " + lowestText + " to " + highestText;
    case Type::Vector2: return "two numbers X,Y";
    case Type::Vector3: return "three numbers X,Y,Z";
    case Type::Vector4: return "four numbers X,Y,Z,W";
    case Type::Enum: {
      std::string list;
      for (const EnumValue& v : enumValues) {
        list += (list.empty() ? "" : ", ") + text::formatInt(v.number) + "='" + v.name + "'";
      }
      return "one of " + list + " (the number or the name)";
    }
  }
  // Reached only if type holds none of the enumerators, since each case above returns.
  return {};
}

ZoneParameter::Value ZoneParameter::read(std::string_view valueText) const {
  // Builds the refusal only when called, so accepted() is not worked out for a value that fits.
  const auto refused = [&] {
    return ZoneError(name + " takes " + accepted() + ", not \"" + std::string(valueText) + "\"");
  };
  const auto within = [&](double v) { return v >= lowest && v <= highest; };
  switch (type) {
    case Type::Int32: {
      std::optional<std::int32_t> v = integer(valueText);
      if (!v || !within(*v)) throw refused();
      return *v;
    }
    case Type::Single: {
      std::optional<float> v = number(valueText);
      if (!v || !within(*v)) throw refused();
      return *v;
    }
    case Type::Boolean: {
      if (valueText == "1" || valueText == "0") return Value(std::in_place_type<bool>, valueText == "1");
      try {
        return Value(std::in_place_type<bool>, text::parseBool(valueText));
      } catch (const text::ParseError&) {
        throw refused();
      }
    }
    case Type::String:
    case Type::Texture:
    case Type::Texture2D: return std::string(valueText);
    case Type::Enum: {
      std::optional<std::int32_t> asNumber = integer(valueText);
      for (const EnumValue& v : enumValues) {
        // A text that reads as an integer is compared with numbers only, so Enum{1='7'} refuses
        // the text 7. With 2='val2', both 2 and val2 give 2.
        if (asNumber ? v.number == *asNumber : v.name == valueText) return v.number;
      }
      throw refused();
    }
    case Type::Color:
    case Type::Vector2:
    case Type::Vector3:
    case Type::Vector4: break;
  }
  std::vector<std::string_view> pieces = text::split(valueText, ',');
  // The count must match exactly: 1,2 for a Vector3 has two pieces against three and is refused.
  if (pieces.size() != vectorSize(type)) throw refused();
  glm::vec4 v{0.0f};
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    std::optional<float> component = number(pieces[i]);
    if (!component || (type == Type::Color && !within(*component))) throw refused();
    v[static_cast<glm::length_t>(i)] = *component;
  }
  // Components not given are still 0 and are dropped here: 3,4 is held as (3,4,0,0) and returned
  // as a vec2 of (3,4).
  switch (type) {
    case Type::Color: return Color{v.x, v.y, v.z, v.w};
    case Type::Vector2: return glm::vec2(v);
    case Type::Vector3: return glm::vec3(v);
    default: return v;
  }
}

}  // namespace meridian
