// The start-up stages that belong to the other subsystems, one call each, so that main shows
// the order of the whole start-up.
#pragma once

#include <string>

// Records the install directory in the framework holder.
void SetFrameworkInstallPath(const std::string& install_dir);
// Creates and opens the process logger; false when it cannot be opened.
bool OpenProcessLogger(const std::string& install_dir);
// Removes a stale marker, runs the 6.3 migration; exits (status 0) when it fails.
void RunMigrationStage(int argc, char** argv);
// Loads the framework with the server process type; a failure is logged by the loader.
void LoadServiceFramework();
// Loads the framework for uninstall, reports to the server and cleans the host up.
void RunUninstallStage();
