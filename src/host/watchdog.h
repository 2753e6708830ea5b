// The watchdog parent and the PID files. A daemonised start splits into a watchdog, which holds
// the lock on the parent PID file and relaunches the service when its child ends, and the
// working process, which holds the lock on the PID file. The locks, not the files' presence,
// mark an owner as alive; they also keep a second instance from starting.
#pragma once

#include <sys/types.h>

#include <string>

struct WatchdogRecord {
  int lock_fd = -1;         // parent PID file descriptor, -1 when none
  pid_t watchdog_pid = -1;  // recorded before the fork so the child knows its parent
  std::string parent_pid_file;
  std::string pid_file;
  std::string program_path;
};

// The process's one record, owned by the entry point.
WatchdogRecord& GetWatchdogRecord();
// Puts the record back to its initial state (lock -1, watchdog -1, empty paths).
void InitWatchdogRecord();

// Opens (creating with 0644) and locks `path`, then writes this process's id. Returns the open,
// locked, close-on-exec descriptor, or -1.
int WritePidFile(const char* path);
// True only when `path` is a regular file or a symbolic link and was removed.
bool RemovePidFile(const char* path);

// Returns only in the working process (or when there is no program to relaunch).
void StartWatchdog(const std::string& program_path, const std::string& install_dir);
[[noreturn]] void WaitForChild(pid_t child);
void Relaunch();
void StopParent();
void CloseLockFile();
std::string DescribeWaitStatus(pid_t pid, int status);
