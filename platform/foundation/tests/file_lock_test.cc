// A lock between processes held by a value: it goes where it is moved, and its lock and
// descriptor are given up once, by whoever holds it last.
#include "platform/foundation/file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <utility>

#include "platform/system/unique_fd.h"

namespace foundation {
namespace {

namespace fs = std::filesystem;
constexpr std::chrono::milliseconds kNoWait{0};

class FileLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("file_lock_test_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string path(const std::string& name) const { return (folder_ / name).string(); }
  bool held(const std::string& lockPath) const {
    int cause = 0;
    return !FileLock::acquire(lockPath, kNoWait, &cause) && cause == EWOULDBLOCK;
  }

  fs::path folder_;
};

TEST_F(FileLockTest, AMovedLockStaysHeldAndIsGivenUpOnceByItsLastHolder) {
  const std::string first = path("first.lock");
  const std::string second = path("second.lock");
  auto original = FileLock::acquire(first, kNoWait);
  ASSERT_TRUE(original);
  EXPECT_TRUE(held(first));

  std::optional<FileLock> moved(std::move(*original));
  EXPECT_TRUE(held(first));
  original.reset();  // the moved-from lock holds nothing to give up
  EXPECT_TRUE(held(first));

  // A lock replaced by another gives its own up at once.
  auto other = FileLock::acquire(second, kNoWait);
  ASSERT_TRUE(other);
  *moved = std::move(*other);
  EXPECT_FALSE(held(first));
  EXPECT_TRUE(held(second));

  // Neither the moved-from lock nor the last holder closes a descriptor twice: one opened
  // meanwhile, which may well have the number a lock once held, stays open.
  const libsystem::UniqueFd bystander(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(bystander);
  other.reset();
  moved.reset();
  EXPECT_FALSE(held(second));
  EXPECT_NE(::fcntl(bystander.get(), F_GETFD), -1);
}

TEST_F(FileLockTest, WhatIsNotARegularFileIsNeverLocked) {
  int cause = 0;
  EXPECT_FALSE(FileLock::acquire(folder_.string(), kNoWait, &cause));
  EXPECT_NE(cause, 0);
  const std::string fifo = path("fifo.lock");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(FileLock::acquire(fifo, kNoWait, &cause));  // and never waits for a writer
  EXPECT_EQ(cause, ENXIO);
}

}  // namespace
}  // namespace foundation
