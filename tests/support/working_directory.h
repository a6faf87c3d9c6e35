#pragma once
// The process works in another folder while the object lives, for code that writes
// files by bare names (the client's "LastTerrain.dat"), so a test leaves nothing
// behind in the folder it was started in.

#include <filesystem>

namespace meridian::testing {

class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~WorkingDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

}  // namespace meridian::testing
