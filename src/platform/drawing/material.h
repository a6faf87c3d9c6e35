#pragma once
// Drawing state of a surface: a shader name, a colour and named float parameters
// ("_Fill", "_Delta"). Held by value, so every renderer or picture has its own copy.

#include <map>
#include <string>
#include <string_view>

#include "platform/engine/color.h"

namespace meridian {

struct Material {
  std::string shader = "Standard";
  Color color = Color::white();
  std::map<std::string, float, std::less<>> floats;

  void setFloat(std::string_view name, float value) { floats.insert_or_assign(std::string(name), value); }
  // 0 for a parameter never set.
  float getFloat(std::string_view name) const {
    auto it = floats.find(name);
    return it == floats.end() ? 0.0f : it->second;
  }
  bool hasFloat(std::string_view name) const { return floats.find(name) != floats.end(); }
};

}  // namespace meridian
