#pragma once
// The development server's settings for a test: a free loopback port, its data in
// the test's folder, quick password hashing and a fixed seed for the world. Each
// fixture then sets what its tests need besides (the manual clock, long patience).

#include <cstdint>
#include <filesystem>

#include "server/server_settings.h"

namespace meridian::server::testing {

inline ServerSettings quickServerSettings(const std::filesystem::path& dataDir, std::uint64_t seed) {
  ServerSettings s;
  s.listenPort = 0;
  s.dataDir = dataDir;
  s.passwordIterations = 1000;
  s.seed = seed;
  return s;
}

}  // namespace meridian::server::testing
