/*
 * Tests the host watchdog helpers. DescribeWaitStatus is checked against hand-built and real wait
 * statuses, RemovePidFile against each kind of directory entry, WritePidFile for truncation,
 * locking and creation mode, and StopParent for doing nothing when no real watchdog pid is
 * recorded. Each test builds its files under its own TempDir. The lock test relies on the
 * descriptor returned by WritePidFile holding the lock until it is closed.
 */
#include "host/watchdog.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "common/test_files.h"

namespace {

TEST(DescribeWaitStatusTest, NamesEachKindOfEnd) {
  struct Case {
    int status;
    const char* text;
  };
  // The statuses follow the wait encoding: an exit code sits in bits 8 to 15 with the low byte
  // zero, and a fatal signal sits in the low seven bits, with 0x80 added for a core dump. A stop
  // is 0x7f in the low byte with the signal above it. The last two values are expected to be
  // printed as raw numbers.
  const Case cases[] = {
      {0, "process[1234] normal termination, exit status 0"},
      {3 << 8, "process[1234] normal termination, exit status 3"},
      {SIGKILL, "process[1234] termination by signal 9"},
      {SIGSEGV | 0x80, "process[1234] termination by signal 11"},  // with a core dump
      {(SIGSTOP << 8) | 0x7f, "process[1234] stopped by signal 19"},
      {0xffff, "process[1234] termination with unknown status: 65535"},
      {-1, "process[1234] termination with unknown status: -1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text, DescribeWaitStatus(1234, c.status)) << "status " << c.status;
  }
}

TEST(DescribeWaitStatusTest, MatchesTheKernelsStatusOfARealChild) {
  pid_t child = ::fork();
  // _exit skips the exit handlers, so the child leaves at once without running or reporting any
  // tests.
  if (child == 0) ::_exit(7);
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  EXPECT_EQ("process[" + std::to_string(child) + "] normal termination, exit status 7",
            DescribeWaitStatus(child, status));
}

TEST(RemovePidFileTest, RemovesFilesAndLinksOnly) {
  TempDir dir;
  std::ofstream(dir / "file") << "1";
  std::ofstream(dir / "target") << "2";
  ASSERT_EQ(0, ::symlink((dir / "target").c_str(), (dir / "link").c_str()));
  ASSERT_EQ(0, ::symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()));
  ASSERT_EQ(0, ::mkdir((dir / "directory").c_str(), 0755));

  EXPECT_TRUE(RemovePidFile((dir / "file").c_str()));
  EXPECT_NE(0, ::access((dir / "file").c_str(), F_OK));

  EXPECT_TRUE(RemovePidFile((dir / "link").c_str()));
  struct stat info;
  // lstat, not stat, so the link itself is checked and not the target that still exists.
  EXPECT_NE(0, ::lstat((dir / "link").c_str(), &info));
  EXPECT_EQ("2", ReadFileText(dir / "target")) << "the link's target must stay";

  EXPECT_TRUE(RemovePidFile((dir / "dangling").c_str()));
  EXPECT_FALSE(RemovePidFile((dir / "missing").c_str()));
  EXPECT_FALSE(RemovePidFile((dir / "directory").c_str()));
  EXPECT_EQ(0, ::access((dir / "directory").c_str(), F_OK));
  EXPECT_FALSE(RemovePidFile(nullptr));
}

TEST(WritePidFileTest, WritesTheIdOverALongerOneAndHoldsTheLock) {
  TempDir dir;
  const std::string path = dir / "service.pid";
  // Longer than the pid text, so the exact match below shows that the old tail was cut off and not
  // left after the new digits.
  std::ofstream(path) << "123456789012345678\n";

  int fd = WritePidFile(path.c_str());
  ASSERT_GE(fd, 0);
  EXPECT_EQ(std::to_string(::getpid()), ReadFileText(path));
  EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);

  // flock belongs to the open file: a second open, even in this process, is refused.
  EXPECT_EQ(-1, WritePidFile(path.c_str()));
  EXPECT_EQ(std::to_string(::getpid()), ReadFileText(path)) << "a refused writer must not touch it";

  ::close(fd);
  int again = WritePidFile(path.c_str());
  EXPECT_GE(again, 0) << "closing the owner's descriptor releases the lock";
  ::close(again);
}

TEST(WritePidFileTest, CreatesTheFileWithMode0644) {
  TempDir dir;
  const std::string path = dir / "new.pid";
  // With umask 0 the file gets exactly the mode WritePidFile asks for. The old mask is restored at
  // once so later tests keep it.
  mode_t old_mask = ::umask(0);
  int fd = WritePidFile(path.c_str());
  ::umask(old_mask);
  ASSERT_GE(fd, 0);
  struct stat info;
  ASSERT_EQ(0, ::stat(path.c_str(), &info));
  EXPECT_EQ(0644u, info.st_mode & 07777);
  ::close(fd);
}

TEST(WritePidFileTest, FailsWhereNoFileCanBeOpened) {
  TempDir dir;
  EXPECT_EQ(-1, WritePidFile((dir / "no/such/dir/x.pid").c_str()));
  EXPECT_EQ(-1, WritePidFile(nullptr));
}

TEST(StopParentTest, DoesNothingWithoutAWatchdog) {
  InitWatchdogRecord();
  // InitWatchdogRecord runs before the pid is overwritten. The test passes simply by the process
  // surviving all three calls.
  for (pid_t none : {-1, 0, 1}) {
    GetWatchdogRecord().watchdog_pid = none;
    StopParent();  // would SIGKILL init or our process group if it acted
  }
  SUCCEED();
}

}  // namespace
