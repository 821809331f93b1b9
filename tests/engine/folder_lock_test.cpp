/*
 * Checks that a lock file admits one holder at a time, between objects in one process and between
 * processes, and that it comes free on release or process death. Tests start without their folder,
 * because Acquire is expected to create it. Refusals are told apart by result: HeldElsewhere for a
 * lock in use, Failed for a folder that cannot be made.
 */
#include "engine/folder_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

namespace engine {
namespace {

namespace fs = std::filesystem;

class FolderLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run in parallel out of each other's
    // folders.
    dir_ = fs::temp_directory_path() / ("folder_lock_test_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(FolderLockTest, OneHolderAtATimeUntilItLets) {
  FolderLock first;
  ASSERT_EQ(first.Acquire(dir_ / "data", "game.lock"), FolderLock::Result::Held) << first.error();
  EXPECT_TRUE(first.held());
  EXPECT_TRUE(fs::exists(dir_ / "data" / "game.lock"));  // the folder is made

  FolderLock second;
  // Both objects live in one process, so a lock owned by the process as a whole, such as a POSIX
  // record lock, would not refuse this.
  EXPECT_EQ(second.Acquire(dir_ / "data", "game.lock"), FolderLock::Result::HeldElsewhere);
  EXPECT_FALSE(second.held());
  EXPECT_NE(second.error().find("locked by another process"), std::string::npos) << second.error();
  // Another folder is another lock.
  FolderLock other;
  EXPECT_EQ(other.Acquire(dir_ / "other", "game.lock"), FolderLock::Result::Held);

  // Moved, the lock is still held; released, it can be had again.
  FolderLock moved = std::move(first);
  EXPECT_EQ(second.Acquire(dir_ / "data", "game.lock"), FolderLock::Result::HeldElsewhere);
  moved.Release();
  EXPECT_EQ(second.Acquire(dir_ / "data", "game.lock"), FolderLock::Result::Held);
}

// A process that ends without letting go (a crash) leaves no lock behind.
TEST_F(FolderLockTest, ALockDiesWithItsProcess) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FolderLock lock;
    char ok = lock.Acquire(dir_, "game.lock") == FolderLock::Result::Held ? 'y' : 'n';
    (void)!::write(ready[1], &ok, 1);
    ::pause();  // until killed, holding the lock
    ::_exit(0);
  }
  ::close(ready[1]);
  char ok = 0;
  // Blocks until the child has tried the lock, so the attempt below cannot get in first. With the
  // parent's write end closed, a child that dies early gives end of file instead of a hang.
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(ok, 'y');
  FolderLock mine;
  EXPECT_EQ(mine.Acquire(dir_, "game.lock"), FolderLock::Result::HeldElsewhere);
  ::kill(child, SIGKILL);
  int status = 0;
  // SIGKILL takes effect asynchronously; waiting ensures the child has ended before the lock is
  // tried again.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(mine.Acquire(dir_, "game.lock"), FolderLock::Result::Held) << mine.error();
}

TEST_F(FolderLockTest, AFolderThatCannotBeMadeFails) {
  fs::create_directories(dir_);
  // A regular file stands where the path below needs a folder, so creating "data" under it must
  // fail.
  std::ofstream(dir_ / "file") << "x";
  FolderLock lock;
  EXPECT_EQ(lock.Acquire(dir_ / "file" / "data", "game.lock"), FolderLock::Result::Failed);
  EXPECT_FALSE(lock.held());
  EXPECT_NE(lock.error().find("cannot create"), std::string::npos) << lock.error();
}

}  // namespace
}  // namespace engine
