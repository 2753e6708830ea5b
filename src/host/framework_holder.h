// The framework holder: remembers the install directory, builds paths below it, loads the
// framework library (ascore.so) and the operator library (asoperator.so) and keeps what their
// entry points return for the life of the process. Messages go through the logger owner and
// are skipped while there is none. Main thread only, except the first GetFrameworkHolder.
#pragma once

#include <cstddef>
#include <string>

#include "host/framework_contract.h"

// Size of the path buffers handed to MakeInstallPath.
inline constexpr size_t kInstallPathBufferSize = 4096;

// Relative paths other subsystems form with MakeInstallPath.
inline constexpr char kServerOwnerName[] = "razuzirovoruza";
inline constexpr char kClientOwnerName[] = "zizorazeru";

// Load kinds of LoadFrameworkByKind.
inline constexpr int kLoadKindClientOs = 0;
inline constexpr int kLoadKindServerOs = 1;

class FrameworkHolder {
 public:
  // The process-wide holder is GetFrameworkHolder(); separate instances serve the tests.
  FrameworkHolder() = default;
  FrameworkHolder(const FrameworkHolder&) = delete;
  FrameworkHolder& operator=(const FrameworkHolder&) = delete;

  // Stores the install directory (no trailing slash) and logs it.
  void SetInstallPath(const std::string& path);
  const std::string& install_path() const { return install_path_; }

  // Stores the framework object (possibly null) in `*framework`; always true.
  bool GetFramework(IASFramework** framework) const;

  // Writes "<install path>/<relative>" into `buffer` and answers whether that names a regular
  // file or a symbolic link. A relative path with a leading slash gives a doubled slash. A
  // result that does not fit in `size` bytes is refused: false, and the buffer is left empty.
  bool MakeInstallPath(const char* relative, char* buffer, size_t size) const;

  // Loads ascore.so and creates the framework for the process type that `load_name` selects
  // ("serveros_install", "cnos_install" or "uninstall"); true when the framework object exists.
  bool LoadFramework(const char* load_name);
  // Kind 1 is "serveros_install", kind 0 "cnos_install"; any other kind loads nothing.
  bool LoadFrameworkByKind(int kind);
  bool LoadFrameworkForUninstall();

  // Loads asoperator.so once and creates the operator with a bundle holding `owner_path`.
  // Null when an argument is missing, an operator exists already, or a step fails.
  IASOperator* LoadOperator(IASFramework* framework, const char* owner_path);

 private:
  // Closes the framework library after a failed load and reports it.
  bool UnloadFramework();

  IASFramework* framework_ = nullptr;
  IASOperator* operator_ = nullptr;
  void* framework_library_ = nullptr;
  void* operator_library_ = nullptr;
  std::string install_path_;
};

// The process-wide holder, created on first use (safe against concurrent first calls) and kept
// until exit. Its framework and operator objects are never released, its libraries never closed.
FrameworkHolder& GetFrameworkHolder();
