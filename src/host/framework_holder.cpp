/*
 * Loads the two outside libraries from below the install directory and keeps what their entry
 * points create. Each load builds a path with MakeInstallPath, opens it with dlopen and finds the
 * entry point with dlsym. The framework load then turns a load name into a process type before it
 * calls CreateASFramework. SetInstallPath has to run first, since every path is built from the
 * stored directory.
 */
#include "host/framework_holder.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "component/cas_bundle.h"
#include "component/process_logger.h"
#include "support/paths.h"

namespace {

// Load names of LoadFramework.
constexpr char kLoadServerOs[] = "serveros_install";
constexpr char kLoadClientOs[] = "cnos_install";
constexpr char kLoadUninstall[] = "uninstall";

// The holder logs through the logger owner; without a logger the message is skipped.
void LogToOwner(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Holds its own copy of the shared pointer, so the logger stays alive for the whole call.
void LogToOwner(int level, const char* format, ...) {
  const std::shared_ptr<IASLog> logger = GetLoggerOwner();
  if (!logger) return;
  va_list args;
  va_start(args, format);
  VLogTo(logger.get(), level, format, args);
  va_end(args);
}

// dlerror answers null when no error is pending; the fallback keeps a null away from %s.
const char* DlErrorText() {
  const char* text = dlerror();
  return text != nullptr ? text : "unknown error";
}

}  // namespace

void FrameworkHolder::SetInstallPath(const std::string& path) {
  install_path_ = path;
  LogToOwner(AS_LOG_TRACE, "install path is %s", install_path_.c_str());
}

bool FrameworkHolder::GetFramework(IASFramework** framework) const {
  if (framework != nullptr) *framework = framework_;
  return true;
}

bool FrameworkHolder::MakeInstallPath(const char* relative, char* buffer, size_t size) const {
  if (buffer == nullptr || size == 0) return false;
  if (relative == nullptr) {
    buffer[0] = '\0';
    return false;
  }
  // snprintf returns the length the full text would need: with install path "/opt/x" and
  // "/Frameworks/ascore.so" that is 28 characters, so any size of 28 or less means the text was
  // cut.
  const int length = std::snprintf(buffer, size, "%s/%s", install_path_.c_str(), relative);
  if (length < 0 || static_cast<size_t>(length) >= size) {
    // A cut-off path could name some other file: hand back nothing instead.
    std::memset(buffer, 0, size);
    return false;
  }
  // The buffer keeps the full path even when this is false, so the caller's "not exist" message
  // can name it.
  return IsRegularFile(buffer);
}

bool FrameworkHolder::LoadFramework(const char* load_name) {
  char path[kInstallPathBufferSize] = {};
  if (!MakeInstallPath(kFrameworkLibraryPath, path, sizeof(path))) {
    LogToOwner(AS_LOG_ERROR, "init failed: %s not exist", path);
    return false;
  }

  // RTLD_LAZY binds the library's functions on their first call rather than at load.
  framework_library_ = dlopen(path, RTLD_LAZY);
  if (framework_library_ == nullptr) {
    LogToOwner(AS_LOG_ERROR, "dlopen ascore.so failed, because %s", DlErrorText());
    return false;
  }

  auto create =
      reinterpret_cast<CreateASFrameworkFunc>(dlsym(framework_library_, kCreateFrameworkSymbol));
  if (create == nullptr) {
    LogToOwner(AS_LOG_ERROR, "dlsym ascore.so failed, because %s", DlErrorText());
    return UnloadFramework();
  }

  // The name is examined only after the library is open and its entry point found.
  const char* process_type = nullptr;
  // Both install names select the server process type; only the trace message differs. A null name
  // falls through to the final branch.
  if (load_name != nullptr && std::strcmp(load_name, kLoadServerOs) == 0) {
    LogToOwner(AS_LOG_TRACE, "server_os install");
    process_type = kProcessTypeServer;
  } else if (load_name != nullptr && std::strcmp(load_name, kLoadClientOs) == 0) {
    LogToOwner(AS_LOG_TRACE, "cn_os install");
    process_type = kProcessTypeServer;
  } else if (load_name != nullptr && std::strcmp(load_name, kLoadUninstall) == 0) {
    process_type = kProcessTypeUninstall;
  } else {
    LogToOwner(AS_LOG_ERROR, "no_os support");
    return UnloadFramework();
  }

  // framework_ keeps the object for the life of the process; on null the library is closed again.
  framework_ = create(process_type);
  if (framework_ == nullptr) return UnloadFramework();

  LogToOwner(AS_LOG_TRACE, "init succ");
  return true;
}

// Used only after dlopen of the framework library succeeded. It logs at error level and always
// answers false, so callers return its result as their failure.
bool FrameworkHolder::UnloadFramework() {
  dlclose(framework_library_);
  // Forget the handle: once closed it names nothing.
  framework_library_ = nullptr;
  LogToOwner(AS_LOG_ERROR, "init fail");
  return false;
}

// Kinds 0 and 1 map to the two install names; any other kind answers false without touching the
// library or logging.
bool FrameworkHolder::LoadFrameworkByKind(int kind) {
  switch (kind) {
    case kLoadKindServerOs:
      return LoadFramework(kLoadServerOs);
    case kLoadKindClientOs:
      return LoadFramework(kLoadClientOs);
    default:
      return false;
  }
}

bool FrameworkHolder::LoadFrameworkForUninstall() { return LoadFramework(kLoadUninstall); }

IASOperator* FrameworkHolder::LoadOperator(IASFramework* framework, const char* owner_path) {
  // One operator per holder: once operator_ is set, every later call answers null before any
  // library work.
  if (owner_path == nullptr || owner_path[0] == '\0' || framework == nullptr ||
      operator_ != nullptr) {
    return nullptr;
  }

  char path[kInstallPathBufferSize] = {};
  if (!MakeInstallPath(kOperatorLibraryPath, path, sizeof(path))) {
    LogToOwner(AS_LOG_ERROR, "init failed: %s not exist", path);
    return nullptr;
  }

  operator_library_ = dlopen(path, RTLD_LAZY);
  if (operator_library_ == nullptr) {
    LogToOwner(AS_LOG_ERROR, "dlopen asoperator.so failed, because %s", DlErrorText());
    return nullptr;
  }

  auto create =
      reinterpret_cast<CreateASOperatorFunc>(dlsym(operator_library_, kCreateOperatorSymbol));
  // The operator library is closed here directly, since UnloadFramework acts only on the framework
  // library.
  if (create == nullptr) {
    LogToOwner(AS_LOG_ERROR, "dlsym asoperator.so failed, because %s", DlErrorText());
    dlclose(operator_library_);
    operator_library_ = nullptr;
    return nullptr;
  }

  // nothrow: an allocation failure yields null instead of an exception, and the call answers null.
  CASBundle* params = new (std::nothrow) CASBundle();
  if (params == nullptr) return nullptr;
  // The launcher's own reference keeps the bundle alive across CreateASOperator.
  params->AddRef();
  params->SetString(kOperatorOwnerPathAttr, owner_path);
  operator_ = create(framework, params);
  // The bundle lives on only if the operator took a reference of its own.
  params->Release();
  return operator_;
}

FrameworkHolder& GetFrameworkHolder() {
  // Function-local static: constructed once even when first calls race.
  static FrameworkHolder holder;
  return holder;
}
