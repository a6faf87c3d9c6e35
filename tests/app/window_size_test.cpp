// The window's size: the --window-size text, its fit on the display and the size kept
// between runs in the documents folder.

#include "app/client/window_size.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/client/client_options.h"
#include "settings/settings.h"
#include "support/engine_test.h"
#include "support/temp_dir.h"

namespace meridian::app {
namespace {

TEST(WindowSize, ParsesWidthByHeightInDigitsWithinItsBounds) {
  struct Case {
    const char* text;
    std::optional<WindowSize> size;
  };
  const Case cases[] = {
      {"1280x720", WindowSize{1280, 720}},
      {"320x240", WindowSize{320, 240}},
      {"16384x16384", WindowSize{16384, 16384}},
      {"01920x1080", WindowSize{1920, 1080}},
      {"319x240", std::nullopt},
      {"320x239", std::nullopt},
      {"16385x720", std::nullopt},
      {"99999999999x720", std::nullopt},
      {"1280X720", std::nullopt},
      {"1280*720", std::nullopt},
      {"1280x", std::nullopt},
      {"x720", std::nullopt},
      {"1280x720x2", std::nullopt},
      {" 1280x720", std::nullopt},
      {"+1280x720", std::nullopt},
      {"1280x-720", std::nullopt},
      {"1280.5x720", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseWindowSize(c.text), c.size) << c.text;
  EXPECT_EQ(formatWindowSize({1600, 900}), "1600x900");
}

TEST(WindowSize, IsCutToTheDisplaysUsableArea) {
  EXPECT_EQ(clampWindowSize({1280, 720}, {1920, 1050}), (WindowSize{1280, 720}));
  EXPECT_EQ(clampWindowSize({2560, 1440}, {1920, 1050}), (WindowSize{1920, 1050}));
  // Each side on its own.
  EXPECT_EQ(clampWindowSize({1000, 1440}, {1920, 1050}), (WindowSize{1000, 1050}));
  // A display that says nothing of its area cuts nothing.
  EXPECT_EQ(clampWindowSize({2560, 1440}, {0, 0}), (WindowSize{2560, 1440}));
}

TEST(WindowSize, TheCommandLineAndItsConfigFileTakeItAndRefuseAMalformedOne) {
  auto parse = [](std::vector<const char*> args) {
    args.insert(args.begin(), "meridian-client");
    return parseClientCommandLine(static_cast<int>(args.size()), args.data(),
                                  [](const char*) { return std::optional<std::string>(); });
  };
  ParsedCommandLine none = parse({});
  ASSERT_TRUE(none.options);
  EXPECT_FALSE(none.options->windowSize);
  ParsedCommandLine given = parse({"--window-size", "1600x900"});
  ASSERT_TRUE(given.options) << given.output;
  EXPECT_EQ(given.options->windowSize, (WindowSize{1600, 900}));

  testing::TempDir dir;
  const std::string config = dir.write("client.toml", "window-size = \"1024x768\"\n").string();
  ParsedCommandLine fromConfig = parse({"--config", config.c_str()});
  ASSERT_TRUE(fromConfig.options) << fromConfig.output;
  EXPECT_EQ(fromConfig.options->windowSize, (WindowSize{1024, 768}));

  for (const char* bad : {"big", "100x100", "1280x720x"}) {
    ParsedCommandLine refused = parse({"--window-size", bad});
    EXPECT_FALSE(refused.options) << bad;
    EXPECT_EQ(refused.exitCode, 2) << bad;
    EXPECT_NE(refused.output.find("--window-size"), std::string::npos) << refused.output;
  }
  const std::string badConfig = dir.write("bad.toml", "window-size = \"wide\"\n").string();
  EXPECT_EQ(parse({"--config", badConfig.c_str()}).exitCode, 2);
}

class RememberedWindowSize : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Settings::current().dataFolder = (dir / "Data").string();
  }
  testing::TempDir dir;
};

TEST_F(RememberedWindowSize, IsKeptInTheDocumentsFolderAndReadBack) {
  EXPECT_FALSE(readRememberedWindowSize());
  rememberWindowSize({1500, 800});
  EXPECT_EQ(testing::TempDir::read(dir / kWindowSizeFile), "1500x800\n");
  EXPECT_EQ(readRememberedWindowSize(), (WindowSize{1500, 800}));
  rememberWindowSize({1280, 720});
  EXPECT_EQ(readRememberedWindowSize(), (WindowSize{1280, 720}));
  EXPECT_FALSE(log.contains(LogLevel::Warning, ""));
}

TEST_F(RememberedWindowSize, ABadFileIsIgnoredWithAWarning) {
  for (const char* content : {"", "wide\n", "10x10\n", "1280x720 extra\n"}) {
    log.clear();
    dir.write(kWindowSizeFile, content);
    EXPECT_FALSE(readRememberedWindowSize()) << content;
    EXPECT_TRUE(log.containsPrefix("The remembered window size is ignored: ")) << content;
  }
  // Not a file at all.
  std::filesystem::remove(dir / kWindowSizeFile);
  std::filesystem::create_directory(dir / kWindowSizeFile);
  log.clear();
  EXPECT_FALSE(readRememberedWindowSize());
  EXPECT_TRUE(log.containsPrefix("The remembered window size is ignored: "));
  // Nor can it be written over: a warning, not a failure of the run.
  log.clear();
  rememberWindowSize({1280, 720});
  EXPECT_TRUE(log.containsPrefix("The window size is not remembered: "));
}

}  // namespace
}  // namespace meridian::app
