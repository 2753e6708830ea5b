#include "host/service_stages.h"

#include "component/process_logger.h"
#include "host/framework_holder.h"

void SetFrameworkInstallPath(const std::string& install_dir) {
  GetFrameworkHolder().SetInstallPath(install_dir);
}

bool OpenProcessLogger(const std::string& install_dir) { return CreateProcessLogger(install_dir); }

// The 6.3 layout migration is not part of this build yet: every installation counts as
// migrated and the start-up goes on.
void RunMigrationStage(int, char**) {}

void LoadServiceFramework() { GetFrameworkHolder().LoadFrameworkByKind(kLoadKindServerOs); }

// Reporting to the management server and the host clean-up follow the framework load once the
// uninstall subsystem lands; without them uninstall mode loads the framework and shuts down.
void RunUninstallStage() { GetFrameworkHolder().LoadFrameworkForUninstall(); }
