#pragma once
// One of our executables as a child process whose stdout and stderr the test reads
// (through a pipe, or a terminal), with the password in its environment and no session
// bus. It works in a temporary folder of its own, where the files it writes by bare
// name go.

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace meridian::testing {

// A thread reads the output as it comes, so that a program logging much is never
// held up by a full pipe while the test waits on something else.
class ChildProcess {
 public:
  // Instead of a pipe, a pseudo-terminal of this many columns for stdout and stderr,
  // and these variables set besides.
  struct Terminal {
    unsigned short columns = 80;
    std::vector<std::pair<std::string, std::string>> environment;
  };

  // `executable` with the arguments; the password, when given, in MERIDIAN_PASSWORD.
  ChildProcess(const char* executable, const std::vector<std::string>& arguments,
               const std::optional<std::string>& password, const std::optional<Terminal>& terminal = std::nullopt) {
    int out[2] = {-1, -1};
    if (terminal) {
      winsize size{};
      size.ws_row = 24;
      size.ws_col = terminal->columns;
      pid_ = forkpty(&out_, nullptr, nullptr, &size);
    } else {
      if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
      pid_ = fork();
    }
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      if (!terminal) {
        dup2(out[1], 1);
        dup2(out[1], 2);
      }
      if (chdir(workingDirectory_.path().c_str()) != 0) _exit(126);
      setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
      if (password) {
        setenv("MERIDIAN_PASSWORD", password->c_str(), 1);
      } else {
        unsetenv("MERIDIAN_PASSWORD");
      }
      if (terminal) {
        for (const auto& [name, value] : terminal->environment) setenv(name.c_str(), value.c_str(), 1);
      }
      std::vector<char*> argv{const_cast<char*>(executable)};
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(executable, argv.data());
      _exit(127);
    }
    if (terminal) {
      fcntl(out_, F_SETFD, FD_CLOEXEC);
    } else {
      close(out[1]);
      out_ = out[0];
    }
    reader_ = std::thread([this] { readAll(); });
  }
  ~ChildProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (reader_.joinable()) reader_.join();
    close(out_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Waits until the output holds text; false when the program ends or the time is up.
  bool readUntil(const std::string& text, std::chrono::seconds timeout = std::chrono::seconds(20)) {
    return readUntilAfter("", text, timeout);
  }

  // Waits until the output holds text after the first `mark`; false as readUntil.
  bool readUntilAfter(const std::string& mark, const std::string& text,
                      std::chrono::seconds timeout = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    auto found = [&] {
      const std::size_t at = output_.find(mark);
      return at != std::string::npos && output_.find(text, at + mark.size()) != std::string::npos;
    };
    return changed_.wait_for(lock, timeout, [&] { return found() || ended_; }) && found();
  }

  // Waits until the output holds text at or after `offset` (a size of the output
  // taken earlier); false as readUntil.
  bool readUntilPast(std::size_t offset, const std::string& text,
                     std::chrono::seconds timeout = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    auto found = [&] { return output_.size() > offset && output_.find(text, offset) != std::string::npos; };
    return changed_.wait_for(lock, timeout, [&] { return found() || ended_; }) && found();
  }

  // Waits for the rest of the output and returns the exit status.
  int wait() {
    if (reader_.joinable()) reader_.join();
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string output() const {
    std::lock_guard lock(mutex_);
    return output_;
  }
  pid_t pid() const { return pid_; }
  const std::filesystem::path& workingDirectory() const { return workingDirectory_.path(); }

 private:
  void readAll() {
    char buffer[4096];
    for (;;) {
      // A terminal's end reads as an error (EIO) once the program has gone.
      ssize_t n = read(out_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      std::lock_guard lock(mutex_);
      if (n <= 0) {
        ended_ = true;
        changed_.notify_all();
        return;
      }
      output_.append(buffer, static_cast<std::size_t>(n));
      changed_.notify_all();
    }
  }

  TempDir workingDirectory_;
  pid_t pid_ = -1;
  int out_ = -1;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string output_;
  bool ended_ = false;
};

}  // namespace meridian::testing
