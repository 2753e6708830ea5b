// Entry point of razuzirovoruza: picks the run mode, brings the process up in its fixed order
// of stages, then either waits for a quit signal with the framework loaded (service mode) or
// runs the uninstall work once (uninstall mode). Every path ends in exit().
#include <curl/curl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/daemon.h"
#include "host/host_constants.h"
#include "host/host_log.h"
#include "host/service_stages.h"
#include "host/watchdog.h"
#include "support/command_runner.h"

namespace {

[[noreturn]] void Shutdown(const std::string& pid_file) {
  StopParent();
  if (!RemovePidFile(pid_file.c_str())) {
    LogPublished(kLogError, "delete pid file = %s failed", pid_file.c_str());
  }
  LogPublished(kLogTrace, "razuzirovoruza exit!");
  std::exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  // 1. Blocks of 1 KiB and more come from their own mappings.
  mallopt(M_MMAP_THRESHOLD, 1024);

  // 2. Autostart registration, at every start and before daemonising so its output reaches the
  // caller's terminal. Its outcome does not matter to the start-up.
  std::string ignored_failure;
  RunCommand(host::kAutostartCommand, host::kAutostartDescription, ignored_failure);

  // 3. Install directory.
  const std::string install_dir = GetExecutableDirectory();

  // 4. libcurl, once, for the libraries loaded later.
  if (curl_global_init(CURL_GLOBAL_ALL) != 0) {
    std::printf("razuzirovoruza init curl failed");
    std::exit(0);
  }

  // 5. Watchdog record.
  InitWatchdogRecord();

  // 6. Daemon and watchdog, only for a start without arguments.
  if (argc == 1) {
    Daemonize();
    StartWatchdog(host::kProgramPath, install_dir);
  }

  // 7. Single-instance lock; the descriptor stays open until the process ends.
  const std::string pid_file = install_dir + host::kPidFileName;
  if (WritePidFile(pid_file.c_str()) < 0) {
    StopParent();
    std::exit(0);
  }

  // 8. Framework holder.
  SetFrameworkInstallPath(install_dir);

  // 9. Process logger.
  if (!OpenProcessLogger(install_dir)) {
    StopParent();
    std::exit(0);
  }

  // 10. Migration of a 6.3 installation.
  RunMigrationStage(argc, argv);

  // 11. Mode branch.
  const bool uninstall = argc > 1 && std::strcmp(argv[1], host::kUninstallArgument) == 0;
  if (uninstall) {
    RunUninstallStage();
    Shutdown(pid_file);
  }

  InstallQuitHandlers();
  LoadServiceFramework();
  ::sleep(1);
  WaitForQuitSignal();
  LogPublished(kLogTrace, "razuzirovoruza recv a quit signal!\n");
  Shutdown(pid_file);
}
