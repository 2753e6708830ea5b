#include "host/service_stages.h"

// The subsystems behind these stages land one by one; until then each stage is a no-op that
// lets the start-up go on.
void SetFrameworkInstallPath(const std::string&) {}
bool OpenProcessLogger(const std::string&) { return true; }
void RunMigrationStage(int, char**) {}
void LoadServiceFramework() {}
void RunUninstallStage() {}
