// Both executables turn core dumps off from their start, and --allow-core-dumps leaves
// them as the system has them; the client's password is gone from its environment
// once read.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/client_process.h"
#include "app/server_process.h"
#include "support/temp_dir.h"

namespace meridian::testing {
namespace {

// The soft core size limit of a running process, as the system shows it.
std::string coreLimitOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
  for (std::string line; std::getline(in, line);) {
    constexpr std::string_view kLabel = "Max core file size";
    if (!line.starts_with(kLabel)) continue;
    const std::size_t from = line.find_first_not_of(' ', kLabel.size());
    return line.substr(from, line.find(' ', from) - from);
  }
  return "none";
}

std::string environmentOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The programs started here inherit a soft core limit of 1 MiB (at most the hard one),
// so that one left as the system has it shows; a sanitized build is told not to zero
// it by itself.
class CoreDumpsOfThePrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    getrlimit(RLIMIT_CORE, &before_);
    rlimit some = before_;
    some.rlim_cur = std::min<rlim_t>(before_.rlim_max, 1u << 20);
    if (some.rlim_cur == 0) GTEST_SKIP() << "the hard core limit is 0";
    setrlimit(RLIMIT_CORE, &some);
    inherited_ = std::to_string(some.rlim_cur);
    for (const char* name : kSanitizerOptions) {
      const char* options = std::getenv(name);
      sanitizerOptions_.emplace_back(options ? std::optional<std::string>(options) : std::nullopt);
      setenv(name, (std::string(options ? options : "") + ":disable_coredump=0").c_str(), 1);
    }
  }
  void TearDown() override {
    setrlimit(RLIMIT_CORE, &before_);
    for (std::size_t i = 0; i < sanitizerOptions_.size(); ++i) {
      if (sanitizerOptions_[i]) {
        setenv(kSanitizerOptions[i], sanitizerOptions_[i]->c_str(), 1);
      } else {
        unsetenv(kSanitizerOptions[i]);
      }
    }
  }

  static constexpr const char* kSanitizerOptions[] = {"ASAN_OPTIONS", "TSAN_OPTIONS"};
  rlimit before_{};
  std::string inherited_;
  std::vector<std::optional<std::string>> sanitizerOptions_;
};

TEST_F(CoreDumpsOfThePrograms, TheClientHasNoneAndForgetsThePasswordsVariable) {
  TempDir dir;
  const std::vector<std::string> arguments = {"--port", "9", "--duration", "60", "--data-dir", (dir / "Data").string()};
  ClientProcess client(arguments, "hunter2-in-env");
  ASSERT_TRUE(client.readUntil("Connecting again in")) << client.output();
  EXPECT_EQ(coreLimitOf(client.pid()), "0");
  const std::string environment = environmentOf(client.pid());
  EXPECT_NE(environment.find("DBUS_SESSION_BUS_ADDRESS="), std::string::npos);
  EXPECT_EQ(environment.find("hunter2"), std::string::npos);

  std::vector<std::string> allowing = arguments;
  allowing.push_back("--allow-core-dumps");
  ClientProcess debugged(allowing, "hunter2-in-env");
  ASSERT_TRUE(debugged.readUntil("Connecting again in")) << debugged.output();
  EXPECT_EQ(coreLimitOf(debugged.pid()), inherited_);
  EXPECT_EQ(environmentOf(debugged.pid()).find("hunter2"), std::string::npos);
}

TEST_F(CoreDumpsOfThePrograms, TheServerHasNoneUnlessAllowed) {
  ServerProcess server({});
  EXPECT_EQ(coreLimitOf(server.process().pid()), "0");
  ServerProcess debugged({"--allow-core-dumps"});
  EXPECT_EQ(coreLimitOf(debugged.process().pid()), inherited_);
}

}  // namespace
}  // namespace meridian::testing
