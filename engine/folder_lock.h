#pragma once
// A lock on a folder, held by one process at a time: an advisory lock
// (flock) on a lock file inside the folder, kept for the life of the object.
// The system drops it when the process ends, however it ends, so a crash
// leaves no stale lock behind. Used to keep two copies of the game off one
// data folder, where each would write over the other's saves.
#include <filesystem>
#include <string>

namespace engine {

class FolderLock {
 public:
  enum class Result {
    Held,          // this process holds the lock
    HeldElsewhere,  // another process holds it
    Failed,        // the lock file cannot be made or locked (see error())
  };

  FolderLock() = default;
  ~FolderLock();
  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Takes the lock on "<folder>/<fileName>" without waiting; the folder is
  // made when it is missing. The lock file stays in the folder; it holds
  // nothing.
  Result Acquire(const std::filesystem::path& folder, const std::string& fileName);
  bool held() const { return fd_ >= 0; }
  const std::string& error() const { return error_; }
  void Release();

 private:
  int fd_ = -1;
  std::string error_;
};

}  // namespace engine
