/*
 * Splits a daemonised start into a watchdog parent and a working child, and manages the PID files
 * whose flock locks mark each one as alive. StartWatchdog locks the parent PID file and forks. The
 * parent then blocks in WaitForChild, which cleans up and relaunches when the child ends, so only
 * the child returns. The shared WatchdogRecord carries the paths and the watchdog's id into the
 * child, where StopParent uses them at shutdown. The watchdog never reaches the logger stage in
 * main, so its own messages are skipped.
 */
#include "host/watchdog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/host_constants.h"
#include "host/host_log.h"
#include "support/paths.h"
#include "support/unique_handles.h"

WatchdogRecord& GetWatchdogRecord() {
  static WatchdogRecord record;
  return record;
}

void InitWatchdogRecord() { GetWatchdogRecord() = WatchdogRecord(); }

int WritePidFile(const char* path) {
  if (path == nullptr) return -1;
  UniqueFd fd(::open(path, O_RDWR | O_CREAT, 0644));
  if (!fd) return -1;

  // The relaunch runs through the shell: the lock must not leak into it.
  int flags = ::fcntl(fd.get(), F_GETFD);
  if (flags < 0) {
    std::printf("fcntl(F_GETFD) error\n");
    flags = 0;
  }
  if (::fcntl(fd.get(), F_SETFD, flags | FD_CLOEXEC) < 0) std::printf("fcntl(F_SETFD) error\n");

  // LOCK_NB makes a held lock fail at once: a second instance gets -1 here, and the descriptor is
  // not handed out.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return -1;
  // Truncating first keeps older text from showing through: writing "987" over "12345" would
  // otherwise read "98745".
  if (::ftruncate(fd.get(), 0) != 0 || ::lseek(fd.get(), 0, SEEK_SET) != 0) return -1;

  char text[32];
  int length = std::snprintf(text, sizeof(text), "%ld", static_cast<long>(::getpid()));
  if (::write(fd.get(), text, length) != length) return -1;
  // release hands the open, locked descriptor to the caller; the lock lasts as long as it stays
  // open.
  return fd.release();
}

bool RemovePidFile(const char* path) {
  if (path == nullptr || !IsRegularFile(path)) return false;
  return ::unlink(path) == 0;
}

void CloseLockFile() {
  WatchdogRecord& record = GetWatchdogRecord();
  if (record.lock_fd != -1) ::close(record.lock_fd);
}

void StartWatchdog(const std::string& program_path, const std::string& install_dir) {
  WatchdogRecord& record = GetWatchdogRecord();
  record.program_path = program_path;
  // Without the program there is nothing to relaunch: the process goes on as the working process,
  // unguarded.
  if (::access(program_path.c_str(), F_OK) != 0) {
    LogPublished(kLogError, "there is no program: %s", program_path.c_str());
    CloseLockFile();
    return;
  }

  record.watchdog_pid = ::getpid();
  record.parent_pid_file = install_dir + host::kParentPidFileName;
  record.pid_file = install_dir + host::kPidFileName;

  record.lock_fd = WritePidFile(record.parent_pid_file.c_str());
  if (record.lock_fd == -1) {
    LogPublished(kLogError, "failed to write pid file %s,because: %s",
                 record.parent_pid_file.c_str(), std::strerror(errno));
    CloseLockFile();
    std::exit(0);
  }
  LogPublished(kLogTrace, "parent process start[%ld]", static_cast<long>(record.watchdog_pid));

  pid_t child = ::fork();
  if (child < 0) {
    LogPublished(kLogError, "fork error,because: %s", std::strerror(errno));
    CloseLockFile();
    RemovePidFile(record.parent_pid_file.c_str());
    std::exit(1);
  }
  // WaitForChild never returns, so the lines below run only in the child.
  if (child > 0) {
    LogPublished(kLogTrace, "child process start[%ld]", static_cast<long>(child));
    WaitForChild(child);
  }
  // The working process drops its inherited copy; the lock stays with the watchdog's
  // descriptor, which refers to the same open file.
  CloseLockFile();
}

void WaitForChild(pid_t child) {
  WatchdogRecord& record = GetWatchdogRecord();
  int status = 0;
  while (true) {
    status = 0;
    // Retries until waitpid reports the child, for instance after a signal interrupts it with -1.
    if (::waitpid(child, &status, 0) > 0) break;
  }
  LogPublished(kLogTrace, "%s", DescribeWaitStatus(child, status).c_str());
  // Closing the watchdog's lock before Relaunch lets the new instance's watchdog lock the parent
  // PID file instead of failing and exiting.
  CloseLockFile();
  RemovePidFile(record.parent_pid_file.c_str());
  RemovePidFile(record.pid_file.c_str());
  Relaunch();
  std::exit(0);
}

void Relaunch() {
  const WatchdogRecord& record = GetWatchdogRecord();
  if (::access(record.program_path.c_str(), F_OK) != 0) return;
  // The new instance daemonises at once, so the shell ends as soon as its first parent exits.
  UniquePipe shell(::popen(record.program_path.c_str(), "r"));
}

void StopParent() {
  const WatchdogRecord& record = GetWatchdogRecord();
  // -1 means no watchdog was recorded. A kill with 0 would signal the whole process group,
  // including this process, and 1 is init.
  if (record.watchdog_pid == -1 || record.watchdog_pid == 0 || record.watchdog_pid == 1) return;
  LogPublished(kLogTrace, "stop parent process %ld \n", static_cast<long>(record.watchdog_pid));
  RemovePidFile(record.parent_pid_file.c_str());
  ::kill(record.watchdog_pid, SIGKILL);
}

std::string DescribeWaitStatus(pid_t pid, int status) {
  std::string text = "process[" + std::to_string(pid) + "] ";
  // Decodes the status by its bits: 0x0100 reads as exit status 1, 9 as signal 9, and 0x137f as
  // stopped by signal 19.
  if ((status & 0x7f) == 0) {
    text += "normal termination, exit status " + std::to_string((status >> 8) & 0xff);
  } else if ((status & 0x7f) >= 1 && (status & 0x7f) <= 126) {
    text += "termination by signal " + std::to_string(status & 0x7f);
  } else if ((status & 0xff) == 0x7f) {
    text += "stopped by signal " + std::to_string((status >> 8) & 0xff);
  } else {
    text += "termination with unknown status: " + std::to_string(status);
  }
  return text;
}
