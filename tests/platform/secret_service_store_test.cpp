// The Secret Service store against a real gnome-keyring daemon on a private D-Bus
// session bus that the test starts, with its keyring in a temporary folder.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/device/credential_store.h"
#include "platform/engine/log.h"
#include "support/temp_dir.h"

namespace meridian {
namespace {

// Restores an environment variable when it goes.
class EnvOverride {
 public:
  EnvOverride(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~EnvOverride() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A child process with its standard input and output on pipes.
struct Child {
  pid_t pid = -1;
  int in = -1;   // its stdin
  int out = -1;  // its stdout

  static Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    int toChild[2], fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
      dup2(toChild[0], 0);
      dup2(fromChild[1], 1);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 2);
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    return Child{pid, toChild[1], fromChild[0]};
  }

  // The first line it writes; empty when it ends first.
  std::string readLine() const {
    std::string line;
    char c;
    while (read(out, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }

  void stop() {
    if (in >= 0) close(in);
    if (out >= 0) close(out);
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    *this = Child{};
  }
};

// Blocks until the bus has an owner for the Secret Service (gdbus watches the
// name; nothing polls), or the safety timeout.
bool waitForSecretService(const std::string& address) {
  Child wait = Child::spawn({"gdbus", "wait", "--address", address, "--timeout", "30", "org.freedesktop.secrets"}, {});
  if (wait.pid <= 0) return false;
  close(wait.in);
  close(wait.out);
  int status = 0;
  waitpid(wait.pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class SecretServiceStoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder = new testing::TempDir();
    std::filesystem::create_directories(folder->path() / "run");
    std::filesystem::permissions(folder->path() / "run", std::filesystem::perms::owner_all);
    busDaemon = Child::spawn({"dbus-daemon", "--session", "--nofork", "--print-address"}, {});
    address = busDaemon.pid > 0 ? busDaemon.readLine() : "";
    if (address.empty()) return;
    busAddress = new EnvOverride("DBUS_SESSION_BUS_ADDRESS", address);
    const std::string root = folder->path().string();
    keyring = Child::spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                           {"HOME=" + root, "XDG_DATA_HOME=" + root + "/data", "XDG_CONFIG_HOME=" + root + "/config",
                            "XDG_RUNTIME_DIR=" + root + "/run", "DBUS_SESSION_BUS_ADDRESS=" + address});
    if (keyring.pid <= 0) return;
    const char password[] = "keyring-password";
    ssize_t written = write(keyring.in, password, sizeof password - 1);
    close(keyring.in);
    keyring.in = -1;
    ready = written > 0 && waitForSecretService(address);
  }

  static void TearDownTestSuite() {
    keyring.stop();
    busDaemon.stop();
    delete busAddress;
    busAddress = nullptr;
    delete folder;
    folder = nullptr;
  }

  void SetUp() override {
    if (!ready) GTEST_SKIP() << "no private Secret Service: dbus-daemon or gnome-keyring-daemon could not start";
    Log::setConsoleEnabled(false);
    SecretServiceCredentialStore().remove();
  }

  static inline testing::TempDir* folder = nullptr;
  static inline Child busDaemon, keyring;
  static inline std::string address;
  static inline EnvOverride* busAddress = nullptr;
  static inline bool ready = false;
  LogCapture log;
};

TEST_F(SecretServiceStoreTest, KeepsOneEntryAcrossStoreObjects) {
  SecretServiceCredentialStore store;
  EXPECT_EQ(store.load(), std::nullopt);
  ASSERT_TRUE(store.save({"alice", "pässwörd\nwith line"}));
  EXPECT_EQ(SecretServiceCredentialStore().load(), (StoredCredential{"alice", "pässwörd\nwith line"}));

  // Another user replaces the entry instead of adding one.
  ASSERT_TRUE(store.save({"bob", "b"}));
  EXPECT_EQ(store.load(), (StoredCredential{"bob", "b"}));
  store.remove();
  EXPECT_EQ(SecretServiceCredentialStore().load(), std::nullopt);
  EXPECT_TRUE(log.lines().empty());
}

TEST(SecretServiceStoreUnavailable, RemembersNothingAndWarnsOnce) {
  Log::setConsoleEnabled(false);
  LogCapture log;
  EnvOverride bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/meridian-bus");
  SecretServiceCredentialStore store;
  EXPECT_FALSE(store.save({"alice", "hunter2"}));
  EXPECT_EQ(store.load(), std::nullopt);
  store.remove();
  std::vector<LogLine> lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, LogLevel::Warning);
  EXPECT_TRUE(lines[0].text.starts_with("No protected credential store, the login is not remembered: "));
  EXPECT_EQ(lines[0].text.find("hunter2"), std::string::npos);
}

}  // namespace
}  // namespace meridian
