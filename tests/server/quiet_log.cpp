// The server's console log stays quiet in tests (MERIDIAN_TEST_LOG=1 lets it speak);
// captures still see every line.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "server/log.h"

namespace {

class QuietServerLog : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* wanted = std::getenv("MERIDIAN_TEST_LOG");
    meridian::server::log::setConsoleEnabled(wanted && std::string(wanted) == "1");
  }
};

[[maybe_unused]] auto* const kQuiet = ::testing::AddGlobalTestEnvironment(new QuietServerLog);

}  // namespace
