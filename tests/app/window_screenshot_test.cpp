// The client's window as a person sees it: meridian-client under Xvfb with Mesa's
// software OpenGL plays by itself against the development server and writes a
// screenshot of its last frame, which must show the game: not blank, the heads-up
// display where the client says it drew it, and a monster's marker in its colours
// where the main camera puts it.

#include <gtest/gtest.h>
#include <stb_image.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/client_process.h"
#include "app/server_process.h"
#include "support/output_text.h"
#include "support/temp_dir.h"

namespace meridian::testing {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

std::string onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::filesystem::path candidate = std::filesystem::path(folders.substr(start, end - start)) / program;
    if (std::filesystem::exists(candidate)) return candidate.string();
    start = end + 1;
  }
  return {};
}

struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;

  // Channels 0..255 at a pixel from the top left.
  std::array<int, 3> at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
  }
};

Picture readPicture(const std::string& path) {
  Picture picture;
  int channels = 0;
  std::unique_ptr<unsigned char, void (*)(void*)> data(
      stbi_load(path.c_str(), &picture.width, &picture.height, &channels, 4), stbi_image_free);
  if (!data) return picture;
  picture.rgba.assign(data.get(), data.get() + static_cast<std::size_t>(picture.width) * picture.height * 4);
  return picture;
}

// Near in colour: each channel within the tolerance, or the same hue darker, as a lit
// surface turned from the light shows it.
bool near(std::array<int, 3> seen, std::array<int, 3> wanted) {
  bool close = true;
  for (int c = 0; c < 3; ++c) close = close && std::abs(seen[c] - wanted[c]) <= 60;
  if (close) return true;
  const int brightest = std::max({wanted[0], wanted[1], wanted[2]});
  const int seenBrightest = std::max({seen[0], seen[1], seen[2]});
  if (brightest == 0 || seenBrightest < 40) return false;
  for (int c = 0; c < 3; ++c) {
    const double share = static_cast<double>(wanted[c]) / brightest;
    const double seenShare = static_cast<double>(seen[c]) / seenBrightest;
    if (std::abs(share - seenShare) > 0.25) return false;
  }
  return true;
}

TEST(WindowScreenshot, ShowsTheHeadsUpDisplayAndAMonsterMarkerWhereTheClientSays) {
  const std::string xvfb = onPath("xvfb-run");
  if (xvfb.empty()) GTEST_SKIP() << "xvfb-run is missing (Debian's xvfb): the window is not tested here";

  // Monsters close by, so that some stand in the camera's view within seconds.
  ServerProcess server({"--seed", "5", "--spawn-radius", "40"});
  TempDir dir;
  const std::string shot = (dir / "shot.png").string();
  // Under the leak checker: what the X, SDL and Mesa libraries keep to the end is theirs.
  const std::string suppressions = (dir / "window-leaks.supp").string();
  {
    std::FILE* file = std::fopen(suppressions.c_str(), "w");
    ASSERT_NE(file, nullptr);
    for (const char* library : {"libGLX", "libGL.so", "libEGL", "libglapi", "_dri.so", "libgallium", "libLLVM",
                                "libX11", "libxcb", "libSDL2", "libdbus"}) {
      std::fprintf(file, "leak:%s\n", library);
    }
    std::fclose(file);
  }
  std::vector<std::string> args{"-a",
                                "-s",
                                "-screen 0 " + std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24",
                                "env",
                                "LIBGL_ALWAYS_SOFTWARE=1",
                                "LSAN_OPTIONS=suppressions=" + suppressions,
                                MERIDIAN_CLIENT_EXE,
                                "--window"};
  for (const std::string& a : server.clientArguments(
           dir.path(), {"--user", "viewer", "--create-account", "viewer@example.com", "--character", "Viewer",
                        "--autoplay", "--fps", "30", "--frames", "180", "--screenshot", shot})) {
    args.push_back(a);
  }
  ChildProcess client(xvfb.c_str(), args, "s3cret!");
  const int status = client.wait();
  const std::string out = client.output();
  if (out.find("cannot open a window") != std::string::npos || out.find("xvfb-run: error") != std::string::npos) {
    GTEST_SKIP() << "no window or OpenGL context under Xvfb here:\n" << out;
  }
  ASSERT_EQ(status, 0) << out;
  ASSERT_TRUE(lineAfter(out, "Screenshot written: ")) << out;

  const Picture picture = readPicture(shot);
  ASSERT_EQ(picture.width, kWidth) << out;
  ASSERT_EQ(picture.height, kHeight);

  // Not blank: a drawn game has many colours.
  std::set<int> colours;
  for (int y = 0; y < picture.height; y += 4) {
    for (int x = 0; x < picture.width; x += 4) {
      auto [r, g, b] = picture.at(x, y);
      colours.insert((r << 16) | (g << 8) | b);
    }
  }
  EXPECT_GT(colours.size(), 50u);

  // The health bar: in the column of the top left, filled in red from its left end.
  std::optional<std::string> hud = lineAfter(out, "Screenshot HUD: HPBar from ");
  ASSERT_TRUE(hud) << out;
  int left = 0, top = 0, right = 0, bottom = 0;
  ASSERT_EQ(std::sscanf(hud->c_str(), "%d,%d to %d,%d", &left, &top, &right, &bottom), 4) << *hud;
  EXPECT_LT(right, kWidth / 2);
  EXPECT_LT(bottom, kHeight / 2);
  ASSERT_GT(right - left, 20);
  auto [r, g, b] = picture.at(left + 6, (top + bottom) / 2);
  EXPECT_GT(r, 150) << "health bar " << r << "," << g << "," << b;
  EXPECT_LT(g, 90);
  EXPECT_LT(b, 90);

  // A monster's marker: its colour within a few pixels of where it was projected.
  std::optional<std::string> marker = lineAfter(out, "Screenshot marker: ");
  ASSERT_TRUE(marker) << out;
  const std::size_t at = marker->rfind(" at ");
  ASSERT_NE(at, std::string::npos) << *marker;
  int mx = 0, my = 0;
  std::array<int, 3> wanted{};
  ASSERT_EQ(
      std::sscanf(marker->c_str() + at, " at %d,%d colour %d,%d,%d", &mx, &my, &wanted[0], &wanted[1], &wanted[2]), 5)
      << *marker;
  bool found = false;
  for (int y = std::max(0, my - 4); y <= std::min(kHeight - 1, my + 4) && !found; ++y) {
    for (int x = std::max(0, mx - 4); x <= std::min(kWidth - 1, mx + 4) && !found; ++x) {
      found = near(picture.at(x, y), wanted);
    }
  }
  auto [sr, sg, sb] = picture.at(mx, my);
  EXPECT_TRUE(found) << "marker at " << mx << "," << my << " wanted " << wanted[0] << "," << wanted[1] << ","
                     << wanted[2] << ", the middle shows " << sr << "," << sg << "," << sb;
}

}  // namespace
}  // namespace meridian::testing
