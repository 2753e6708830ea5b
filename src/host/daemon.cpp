#include "host/daemon.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "host/host_constants.h"
#include "host/host_log.h"

volatile sig_atomic_t g_quit_flag = 0;

int Daemonize() {
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid > 0) ::_exit(0);
  if (::setsid() < 0) return -1;
  pid = ::fork();
  if (pid < 0) return -1;
  if (pid > 0) ::_exit(0);

  ::umask(0);
  if (::chdir(host::kDaemonWorkingDirectory) != 0) {
    // The working directory only matters for relative paths, which the service does not use.
  }

  long max_fd = ::sysconf(_SC_OPEN_MAX);
  if (max_fd == -1) max_fd = 4096;
  // One call where the kernel has it; a loop of close() over a large limit costs milliseconds
  // on every start and relaunch.
  if (::close_range(0, static_cast<unsigned int>(max_fd - 1), 0) != 0) {
    for (long fd = 0; fd < max_fd; ++fd) ::close(static_cast<int>(fd));
  }
  ::close(0);

  if (::open("/dev/null", O_RDWR) != 0) return -1;
  if (::dup2(0, 1) != 1) return -1;
  if (::dup2(0, 2) != 2) return -1;
  return 0;
}

void OnQuitSignal(int /*signal_number*/, siginfo_t* info, void* /*context*/) {
  if (info == nullptr) return;
  int number = info->si_signo;
  if (number == SIGINT || number == SIGTERM || number == SIGABRT) g_quit_flag = 1;
}

void InstallQuitHandlers() {
  struct Entry {
    int signal_number;
    const char* failure;
  };
  static const Entry kEntries[] = {
      {SIGTERM, "install SIGTERM signal handler failed!"},
      {SIGABRT, "install SIGABRT signal handler failed!"},
      {SIGINT, "install SIGINT signal handler failed!"},
  };
  for (const Entry& entry : kEntries) {
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_sigaction = OnQuitSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (::sigaction(entry.signal_number, &action, nullptr) != 0) {
      LogPublished(kLogError, "%s", entry.failure);
    }
  }
}

void WaitForQuitSignal() {
  ::signal(SIGPIPE, SIG_IGN);
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int number : {SIGALRM, SIGIO, SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGABRT}) {
    sigaddset(&blocked, number);
  }
  if (::sigprocmask(SIG_BLOCK, &blocked, nullptr) != 0) {
    LogPublished(kLogError, "sigprocmask() failed,because: %s\n", std::strerror(errno));
  }
  // A quit signal that lands between the test and the suspension stays pending (blocked) and
  // ends the next sigsuspend at once.
  sigset_t wait_mask;
  sigemptyset(&wait_mask);
  while (g_quit_flag == 0) ::sigsuspend(&wait_mask);
}
