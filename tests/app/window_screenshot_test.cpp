// The client's window as a person sees it: meridian-client under Xvfb with Mesa's
// software OpenGL plays by itself against the development server and writes a
// screenshot of its last frame, which must show the game: not blank, the heads-up
// display where the client says it drew it, the target's frame, and a monster's
// marker in its colours where the main camera puts it. And Escape as xdotool presses
// it: the first with nothing open only asks, a second one leaves.

#include <gtest/gtest.h>
#include <stb_image.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/client_process.h"
#include "app/server_process.h"
#include "support/output_text.h"
#include "support/temp_dir.h"
#include "wire/message_forms.h"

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

struct ScreenSize {
  int width = kWidth, height = kHeight;
};

// The client on a screen of the test's size, with Mesa's software OpenGL, driven by
// xdotool on that screen.
class WindowedClient {
 public:
  // On a screen of `size`, the window as large (the default size is the test's own).
  // The screen is an Xvfb of its own that picks a free display and says which
  // (-displayfd): xvfb-run -a picks by looking, and two tests starting at once could
  // share a display, where each one's keys and clicks reach the other's window.
  WindowedClient(const std::string& xvfb, const ServerProcess& server, const testing::TempDir& dir,
                 const std::vector<std::string>& more, const std::vector<std::string>& environment = {},
                 ScreenSize size = {}) {
    // Only the display's number comes out: Xvfb's own warnings would come first.
    screen_.emplace(
        "/bin/sh",
        std::vector<std::string>{"-c", "exec \"$0\" -displayfd 3 -screen 0 \"$1\" -nolisten tcp 3>&1 >/dev/null 2>&1",
                                 xvfb, std::to_string(size.width) + "x" + std::to_string(size.height) + "x24"},
        std::nullopt);
    if (!screen_->readUntil("\n", std::chrono::seconds(60))) {
      failure_ = "Xvfb did not start: " + screen_->output();
      return;
    }
    display_ = ":" + screen_->output().substr(0, screen_->output().find('\n'));
    // Under the leak checker: what the X, SDL and Mesa libraries keep to the end is theirs.
    const std::string suppressions = (dir / "window-leaks.supp").string();
    std::FILE* file = std::fopen(suppressions.c_str(), "w");
    if (!file) throw std::runtime_error("cannot write " + suppressions);
    for (const char* library : {"libGLX", "libGL.so", "libEGL", "libglapi", "_dri.so", "libgallium", "libLLVM",
                                "libX11", "libxcb", "libSDL2", "libdbus"}) {
      std::fprintf(file, "leak:%s\n", library);
    }
    std::fclose(file);
    std::vector<std::string> args{"DISPLAY=" + display_, "LIBGL_ALWAYS_SOFTWARE=1",
                                  "LSAN_OPTIONS=suppressions=" + suppressions};
    args.insert(args.end(), environment.begin(), environment.end());
    args.push_back(MERIDIAN_CLIENT_EXE);
    args.push_back("--no-user-config");
    args.push_back("--window");
    for (const std::string& a : server.clientArguments(dir.path())) args.push_back(a);
    if (size.width != kWidth || size.height != kHeight) {
      args.insert(args.end(), {"--window-size", std::to_string(size.width) + "x" + std::to_string(size.height)});
    }
    args.insert(args.end(), more.begin(), more.end());
    process_.emplace("/usr/bin/env", simulatedPhoneUnlessGiven(args), "s3cret!");
  }

  ChildProcess& process() {
    // A screen that did not start leaves a client that never ran: its output says so.
    if (!process_) process_.emplace("/bin/sh", std::vector<std::string>{"-c", "echo \"$0\"", failure_}, std::nullopt);
    return *process_;
  }
  // Why the window cannot be tested here, or "" when it can.
  std::string unavailable() const {
    if (!failure_.empty()) return "no screen under Xvfb here: " + failure_;
    const std::string out = process_ ? process_->output() : std::string();
    if (out.find("cannot open a window") != std::string::npos) {
      return "no window or OpenGL context under Xvfb here:\n" + out;
    }
    return {};
  }
  // Presses keys on the client's window as a person would (XTEST), once it is there.
  void press(const std::string& keys) { xdotool("key " + keys); }
  // Holds a key down, or lets it go.
  void hold(const std::string& key) { xdotool("keydown " + key); }
  void release(const std::string& key) { xdotool("keyup " + key); }
  // F12's picture, and what the client logged of it: the places come before the line
  // that names the picture, which ends in its name.
  std::string shoot(std::chrono::seconds patience) {
    const std::size_t from = process().output().size();
    press("F12");
    EXPECT_TRUE(process().readUntilPast(from, ".png\n", patience)) << process().output();
    return process().output().substr(from);
  }
  // Stops the screen under the client, as a session that logs out does.
  void loseScreen() {
    ASSERT_TRUE(screen_) << failure_;
    ASSERT_EQ(::kill(screen_->pid(), SIGTERM), 0);
    screen_->wait();
  }
  // A left click at pixels from the window's top left.
  void click(int x, int y) {
    xdotool("mousemove --window %1 " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  }

 private:
  void xdotool(const std::string& command) {
    ASSERT_FALSE(display_.empty()) << failure_;
    const FinishedClient xdotool = runCommandToEnd(
        "DISPLAY=" + display_ + " xdotool search --sync --name '^Meridian$' windowfocus --sync " + command + " 2>&1");
    ASSERT_EQ(xdotool.status, 0) << xdotool.output;
  }

  // The screen outlives the client on it.
  std::optional<ChildProcess> screen_;
  std::string display_;
  std::string failure_;
  std::optional<ChildProcess> process_;
};

TEST(WindowScreenshot, ShowsTheHeadsUpDisplayTheTargetAndAMonsterMarkerWhereTheClientSays) {
  const std::string xvfb = onPath("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is missing (Debian's xvfb): the window is not tested here";

  // Monsters close by, so that some stand in the camera's view within seconds.
  ServerProcess server({"--seed", "5", "--spawn-radius", "40"});
  TempDir dir;
  const std::string shot = (dir / "shot.png").string();
  WindowedClient windowed(xvfb, server, dir,
                          {"--user", "viewer", "--create-account", "viewer@example.com", "--character", "Viewer",
                           "--autoplay", "--fps", "30", "--frames", "180", "--screenshot", shot});
  ChildProcess& client = windowed.process();
  const int status = client.wait();
  const std::string out = client.output();
  if (std::string why = windowed.unavailable(); !why.empty()) GTEST_SKIP() << why;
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

  // The target's frame: at the top in the middle, dark, with its health bar in red.
  std::optional<std::string> frame = lineAfter(out, "Screenshot target frame: from ");
  ASSERT_TRUE(frame) << "no target at the screenshot's frame:\n" << out;
  ASSERT_EQ(std::sscanf(frame->c_str(), "%d,%d to %d,%d", &left, &top, &right, &bottom), 4) << *frame;
  EXPECT_NEAR((left + right) / 2, kWidth / 2, 2);
  EXPECT_LT(bottom, kHeight / 4);
  ASSERT_GT(bottom - top, 30);
  auto [fr, fg, fb] = picture.at(left + 4, (top + bottom) / 2);
  EXPECT_LT(std::max({fr, fg, fb}), 70) << "frame " << fr << "," << fg << "," << fb;
  bool bar = false;
  for (int y = top; y < bottom && !bar; ++y) {
    auto [br, bg, bb] = picture.at(left + 16, y);
    bar = br > bg + 30 && br > bb + 30;
  }
  EXPECT_TRUE(bar) << "no health bar in the frame's column " << left + 16;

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

TEST(WindowEscape, OnePressWithNothingOpenOnlyAsksAndASecondOneLeaves) {
  const std::string xvfb = onPath("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is missing (Debian's xvfb): the window is not tested here";
  if (onPath("xdotool").empty()) GTEST_SKIP() << "xdotool is missing: no keys can be pressed on the window here";

  ServerProcess server({"--seed", "5"});
  TempDir dir;
  // No autoplay: it opens the inventory now and then. The duration only bounds a failure.
  WindowedClient windowed(xvfb, server, dir,
                          {"--user", "leaver", "--create-account", "leaver@example.com", "--character", "Leaver",
                           "--fps", "30", "--duration", "300"});
  ChildProcess& client = windowed.process();
  const std::chrono::seconds patience(120);
  if (!client.readUntil("Scene: encounter", patience)) {
    if (std::string why = windowed.unavailable(); !why.empty()) GTEST_SKIP() << why;
    FAIL() << "not in the game:\n" << client.output();
  }

  windowed.press("Escape");
  ASSERT_TRUE(client.readUntil("Escape pressed with nothing open: the game asks for it again", patience))
      << client.output();
  // Still playing once the question has run out.
  ASSERT_TRUE(
      client.readUntilAfter("Escape pressed with nothing open", "Escape not pressed again: the game goes on", patience))
      << client.output();

  windowed.press("Escape Escape");
  ASSERT_TRUE(client.readUntilAfter("Escape not pressed again", "Escape pressed again: the back press goes to the game",
                                    patience))
      << client.output();
  // The game quits on that back press: the run ends long before its duration.
  ASSERT_TRUE(client.readUntilAfter("Escape pressed again", "Reconnections: ", patience)) << client.output();
  EXPECT_EQ(client.wait(), 0) << client.output();
}

TEST(WindowDisplayLoss, TheGameEndsWithStatusOneAndSaysWhyWhenItsDisplayGoesAway) {
  const std::string xvfb = onPath("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is missing (Debian's xvfb): the window is not tested here";

  ServerProcess server({"--seed", "5"});
  TempDir dir;
  WindowedClient windowed(
      xvfb, server, dir,
      {"--user", "lost", "--create-account", "lost@example.com", "--character", "Lost", "--duration", "300"});
  ChildProcess& client = windowed.process();
  const std::chrono::seconds patience(120);
  if (!client.readUntil("Scene: encounter", patience)) {
    if (std::string why = windowed.unavailable(); !why.empty()) GTEST_SKIP() << why;
    FAIL() << "not in the game:\n" << client.output();
  }
  windowed.loseScreen();
  // Xlib's own handler exited under the running threads, which crashed on the way out.
  EXPECT_EQ(client.wait(), 1) << client.output();
  EXPECT_NE(client.output().find("The display :"), std::string::npos) << client.output();
  EXPECT_NE(client.output().find(" went away; the game ends without its summary"), std::string::npos);
}

// The latitudes the server told of the character of this name, in order, as the log
// shows its PLAYERSHORT messages (their line breaks escaped).
std::vector<double> reportedLatitudes(const std::string& output, const std::string& name) {
  std::vector<double> latitudes;
  const std::string mark = "Got Packet: PLAYERSHORT ";
  for (std::size_t at = output.find(mark); at != std::string::npos; at = output.find(mark, at + mark.size())) {
    const std::string line = output.substr(at + mark.size(), output.find('\n', at) - at - mark.size());
    std::vector<std::string> fields{""};
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line.compare(i, 2, "\\n") == 0) {
        fields.emplace_back();
        ++i;
      } else {
        fields.back() += line[i];
      }
    }
    if (fields.size() > wire::playershort::latitude && fields[wire::playershort::name] == name) {
      latitudes.push_back(std::stod(fields[wire::playershort::latitude]));
    }
  }
  return latitudes;
}

// A rectangle "from X,Y to X,Y" of a place the client logged.
struct Place {
  int left = 0, top = 0, right = 0, bottom = 0;
  int x() const { return (left + right) / 2; }
  int y() const { return (top + bottom) / 2; }
};

std::optional<Place> placeIn(const std::string& output, const std::string& label) {
  const std::optional<std::string> text = lineAfter(output, label);
  Place p;
  if (!text || std::sscanf(text->c_str(), "from %d,%d to %d,%d", &p.left, &p.top, &p.right, &p.bottom) != 4) {
    return std::nullopt;
  }
  return p;
}

int brightness(std::array<int, 3> c) { return c[0] + c[1] + c[2]; }

TEST(WindowPlay, KeysWalkTheReportedPositionAPageButtonTurnsThePageAndAClickTargetsAMarker) {
  const std::string xvfb = onPath("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is missing (Debian's xvfb): the window is not tested here";
  if (onPath("xdotool").empty()) GTEST_SKIP() << "xdotool is missing: nothing can be pressed on the window here";

  ServerProcess server({"--seed", "5", "--spawn-radius", "40"});
  TempDir dir;
  const std::filesystem::path pictures = dir / "Pictures";
  std::filesystem::create_directory(pictures);
  WindowedClient windowed(xvfb, server, dir,
                          {"--user", "walker", "--create-account", "walker@example.com", "--character", "Walker",
                           "--fps", "30", "--duration", "300"},
                          {"XDG_PICTURES_DIR=" + pictures.string()});
  ChildProcess& client = windowed.process();
  const std::chrono::seconds patience(120);
  if (!client.readUntil("Scene: encounter", patience)) {
    if (std::string why = windowed.unavailable(); !why.empty()) GTEST_SKIP() << why;
    FAIL() << "not in the game:\n" << client.output();
  }
  // The server's reports of the character, a few at a time.
  auto nextReports = [&](std::size_t more) {
    const std::size_t wanted = reportedLatitudes(client.output(), "Walker").size() + more;
    for (int i = 0; i < 600 && reportedLatitudes(client.output(), "Walker").size() < wanted; ++i) {
      const std::size_t offset = client.output().size();
      if (!client.readUntilPast(offset, "Got Packet: PLAYERSHORT ", patience)) break;
    }
    const std::vector<double> latitudes = reportedLatitudes(client.output(), "Walker");
    return latitudes.size() >= wanted ? latitudes.back() : std::nan("");
  };

  // W walks north: the server hears of a position at least a metre further north.
  const double before = nextReports(1);
  ASSERT_FALSE(std::isnan(before)) << client.output();
  std::size_t offset = client.output().size();
  windowed.hold("w");
  ASSERT_TRUE(client.readUntilPast(offset, "Walking north at 1.4 m/s", patience)) << client.output();
  nextReports(2);
  offset = client.output().size();
  windowed.release("w");
  ASSERT_TRUE(client.readUntilPast(offset, "Stopped", patience)) << client.output();
  const double after = nextReports(3);
  EXPECT_GT((after - before) * 110000.0, 1.0) << "from " << before << " to " << after;

  // F12 says where the buttons are on its picture; a click on them acts.
  auto shoot = [&] { return windowed.shoot(patience); };
  std::string shown = shoot();
  const std::optional<Place> inventory = placeIn(shown, "Screenshot button: InventoryButton ");
  ASSERT_TRUE(inventory) << shown;
  windowed.click(inventory->x(), inventory->y());
  std::optional<Place> page1, page3;
  for (int i = 0; i < 20 && !(page1 && page3); ++i) {
    shown = shoot();
    page1 = placeIn(shown, "Screenshot button: InventoryPage1 ");
    page3 = placeIn(shown, "Screenshot button: InventoryPage3 ");
  }
  ASSERT_TRUE(page1 && page3) << "the inventory did not open:\n" << shown;
  windowed.click(page3->x(), page3->y());
  // The chosen page's button is drawn light, the others darker.
  bool turned = false;
  for (int i = 0; i < 20 && !turned; ++i) {
    shown = shoot();
    const std::optional<std::string> path = lineAfter(shown, "Screenshot saved: ");
    ASSERT_TRUE(path) << shown;
    const Picture picture = readPicture(*path);
    ASSERT_EQ(picture.width, kWidth) << *path;
    turned =
        brightness(picture.at(page3->x(), page3->y() - 8)) > brightness(picture.at(page1->x(), page1->y() - 8)) + 60;
  }
  EXPECT_TRUE(turned) << "page 3's button is not the chosen one:\n" << shown;
  windowed.click(inventory->x(), inventory->y());  // closes it again

  // A click on a marker where the picture shows it targets that monster. Monsters walk:
  // a few tries, each from a fresh picture, on a marker away from the HUD and the bottom
  // fifth, where taps are the buttons'.
  bool targeted = false;
  for (int i = 0; i < 20 && !targeted; ++i) {
    shown = shoot();
    std::optional<std::pair<std::string, std::pair<int, int>>> chosen;
    const std::string mark = "Screenshot marker: ";
    for (std::size_t at = shown.find(mark); at != std::string::npos && !chosen; at = shown.find(mark, at + 1)) {
      const std::string line = shown.substr(at + mark.size(), shown.find('\n', at) - at - mark.size());
      const std::size_t where = line.rfind(" at ");
      int mx = 0, my = 0;
      if (where == std::string::npos || std::sscanf(line.c_str() + where, " at %d,%d", &mx, &my) != 2) continue;
      if (my > kHeight * 4 / 5 - 10 || (mx < 300 && my < 270)) continue;
      chosen = {line.substr(0, where), {mx, my}};
    }
    if (!chosen) {
      nextReports(1);  // a second or so for the monsters to move
      continue;
    }
    offset = client.output().size();
    windowed.click(chosen->second.first, chosen->second.second);
    targeted = client.readUntilPast(offset, "Target: " + chosen->first + " (monster)", std::chrono::seconds(3));
  }
  EXPECT_TRUE(targeted) << client.output();

  // Nothing open: leaving takes two presses.
  windowed.press("Escape Escape");
  ASSERT_TRUE(client.readUntil("Reconnections: ", patience)) << client.output();
  EXPECT_EQ(client.wait(), 0) << client.output();
  // No click on a widget was taken for a walk to where it stands.
  EXPECT_EQ(client.output().find("Walking to a point"), std::string::npos) << client.output();
}

// The layout's pieces an F12 picture tells of ("Screenshot widget: NAME from ...").
std::map<std::string, Place> piecesIn(const std::string& output) {
  std::map<std::string, Place> pieces;
  const std::string mark = "Screenshot widget: ";
  for (std::size_t at = output.find(mark); at != std::string::npos; at = output.find(mark, at + 1)) {
    const std::string line = output.substr(at + mark.size(), output.find('\n', at) - at - mark.size());
    const std::size_t name = line.find(' ');
    if (std::optional<Place> place = placeIn(line.substr(name), " ")) pieces[line.substr(0, name)] = *place;
  }
  return pieces;
}

// Every piece inside the screen, and no two on top of each other.
void expectOnScreenAndApart(const std::map<std::string, Place>& pieces, int width, int height) {
  for (const auto& [name, p] : pieces) {
    EXPECT_TRUE(p.left >= 0 && p.top >= 0 && p.right <= width && p.bottom <= height)
        << name << " from " << p.left << "," << p.top << " to " << p.right << "," << p.bottom;
    EXPECT_GT(p.right, p.left) << name;
  }
  for (auto a = pieces.begin(); a != pieces.end(); ++a) {
    for (auto b = std::next(a); b != pieces.end(); ++b) {
      const Place &p = a->second, &q = b->second;
      const bool apart = p.right <= q.left || q.right <= p.left || p.bottom <= q.top || q.bottom <= p.top;
      EXPECT_TRUE(apart) << a->first << " and " << b->first << " overlap";
    }
  }
}

TEST(WindowPortrait, OnAPhoneHeldUprightTheHudTheAbilitiesAndTheInventoryStayOnTheScreenAndApart) {
  const std::string xvfb = onPath("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is missing (Debian's xvfb): the window is not tested here";
  if (onPath("xdotool").empty()) GTEST_SKIP() << "xdotool is missing: nothing can be pressed on the window here";
  constexpr int kTallWidth = 720, kTallHeight = 1440;

  ServerProcess server({"--seed", "5", "--spawn-radius", "40"});
  TempDir dir;
  const std::filesystem::path pictures = dir / "Pictures";
  std::filesystem::create_directory(pictures);
  WindowedClient windowed(xvfb, server, dir,
                          {"--user", "upright", "--create-account", "upright@example.com", "--character", "Upright",
                           "--fps", "30", "--duration", "300"},
                          {"XDG_PICTURES_DIR=" + pictures.string()}, {kTallWidth, kTallHeight});
  ChildProcess& client = windowed.process();
  const std::chrono::seconds patience(120);
  if (!client.readUntil("Scene: encounter", patience)) {
    if (std::string why = windowed.unavailable(); !why.empty()) GTEST_SKIP() << why;
    FAIL() << "not in the game:\n" << client.output();
  }
  // The HUD grows as the server's first messages fill it.
  ASSERT_TRUE(client.readUntil("Got Packet: PLAYERSHORT ", patience)) << client.output();
  // In the world the screen stays on.
  EXPECT_TRUE(client.readUntil("Window: the screen stays on", patience)) << client.output();
  auto shoot = [&] { return windowed.shoot(patience); };

  std::string shown = shoot();
  const std::optional<std::string> path = lineAfter(shown, "Screenshot saved: ");
  ASSERT_TRUE(path) << shown;
  const Picture picture = readPicture(*path);
  EXPECT_EQ(picture.width, kTallWidth);
  EXPECT_EQ(picture.height, kTallHeight);
  std::map<std::string, Place> pieces = piecesIn(shown);
  for (const char* name : {"HUD", "AbilityButton0", "AbilityButton3"}) EXPECT_TRUE(pieces.contains(name)) << shown;
  expectOnScreenAndApart(pieces, kTallWidth, kTallHeight);
  // The ability buttons are a finger's size: at least 7 mm at Xvfb's 96 dots an inch.
  const Place& strike = pieces["AbilityButton0"];
  EXPECT_GE(strike.right - strike.left, 26);
  EXPECT_GE(strike.bottom - strike.top, 26);

  // A click on the inventory's button opens it; again from a fresh picture when one
  // came too early for the window (a slow frame under a sanitizer).
  std::optional<Place> inventory;
  for (int attempt = 0; attempt < 5 && !pieces.contains("InventoryPanel"); ++attempt) {
    inventory = placeIn(shown, "Screenshot button: InventoryButton ");
    ASSERT_TRUE(inventory) << shown;
    windowed.click(inventory->x(), inventory->y());
    for (int i = 0; i < 4 && !pieces.contains("InventoryPanel"); ++i) {
      shown = shoot();
      pieces = piecesIn(shown);
    }
  }
  ASSERT_TRUE(pieces.contains("InventoryPanel")) << "the inventory did not open:\n" << shown;
  expectOnScreenAndApart(pieces, kTallWidth, kTallHeight);
  if (const char* keep = std::getenv("MERIDIAN_KEEP_PORTRAIT")) {
    std::filesystem::copy_file(*lineAfter(shown, "Screenshot saved: "), keep,
                               std::filesystem::copy_options::overwrite_existing);
  }
  // Closed by the same button, each time from a fresh picture: the HUD grows its rows as
  // the server's figures come, which moves the button down.
  for (int attempt = 0; attempt < 5 && pieces.contains("InventoryPanel"); ++attempt) {
    shown = shoot();
    inventory = placeIn(shown, "Screenshot button: InventoryButton ");
    ASSERT_TRUE(inventory) << shown;
    windowed.click(inventory->x(), inventory->y());
    for (int i = 0; i < 4 && pieces.contains("InventoryPanel"); ++i) pieces = piecesIn(shown = shoot());
  }
  ASSERT_FALSE(pieces.contains("InventoryPanel")) << "the inventory did not close:\n" << shown;

  // A back press soon after the inventory was used does not end the game: again until it does.
  bool left = false;
  for (int i = 0; i < 20 && !left; ++i) {
    const std::size_t from = client.output().size();
    windowed.press("Escape Escape");
    left = client.readUntilPast(from, "Reconnections: ", std::chrono::seconds(3));
  }
  ASSERT_TRUE(left) << client.output();
  EXPECT_EQ(client.wait(), 0) << client.output();
}

}  // namespace
}  // namespace meridian::testing
