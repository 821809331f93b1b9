/*
 * Owns an flock through an open descriptor: fd_ is -1 when nothing is held, and closing it is what
 * unlocks. Acquire works on a local descriptor and stores it in fd_ only once the lock is taken,
 * so a failed attempt leaves held() false and a message in error_. A move hands the descriptor
 * over, so the source has nothing left to release.
 */
#include "engine/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace engine {

FolderLock::~FolderLock() { Release(); }

FolderLock::FolderLock(FolderLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(std::move(other.error_)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
    error_ = std::move(other.error_);
  }
  return *this;
}

FolderLock::Result FolderLock::Acquire(const std::filesystem::path& folder, const std::string& fileName) {
  // flock belongs to the open file, not the process: a lock still held here on the same file would
  // make the new attempt report HeldElsewhere.
  Release();
  error_.clear();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    error_ = "cannot create " + folder.string() + ": " + ec.message();
    return Result::Failed;
  }
  const std::filesystem::path file = folder / fileName;
  // Close-on-exec, so a program started from the game does not keep it.
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    error_ = "cannot open " + file.string() + ": " + std::strerror(errno);
    return Result::Failed;
  }
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // Saved first, as close may overwrite errno.
    const int why = errno;
    ::close(fd);
    if (why == EWOULDBLOCK) {
      error_ = file.string() + " is locked by another process";
      return Result::HeldElsewhere;
    }
    error_ = "cannot lock " + file.string() + ": " + std::strerror(why);
    return Result::Failed;
  }
  fd_ = fd;
  return Result::Held;
}

void FolderLock::Release() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the only descriptor drops the lock
  fd_ = -1;
}

}  // namespace engine
