#include "component/process_logger.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <new>
#include <utility>

#include "component/cas_log_impl.h"
#include "component/message_format.h"

namespace {

constexpr const char kProcessLogRelativePath[] = "/Log/zirodavuz.log";
constexpr unsigned int kProcessLogLevel = AS_LOG_DIAGNOSE;
constexpr unsigned long kProcessLogRotationSize = 1048576;  // 1 MiB
constexpr size_t kLogPathCapacity = 1024;

// Constant-initialised, so usable from the first line of main; destroyed by the static
// clean-up at exit, which deletes the logger. The published pointer is cleared first so that
// nothing running later in the clean-up reaches a deleted logger.
struct LoggerReferences {
  std::mutex mutex;
  std::shared_ptr<IASLog> owner;
  std::atomic<IASLog*> published{nullptr};

  ~LoggerReferences() { published.store(nullptr); }
};

LoggerReferences g_loggers;

}  // namespace

std::shared_ptr<IASLog> GetLoggerOwner() {
  std::lock_guard<std::mutex> lock(g_loggers.mutex);
  return g_loggers.owner;
}

IASLog* GetOwnedLogger() {
  std::lock_guard<std::mutex> lock(g_loggers.mutex);
  return g_loggers.owner.get();
}

void SetLoggerOwner(std::shared_ptr<IASLog> logger) {
  std::shared_ptr<IASLog> previous;
  {
    std::lock_guard<std::mutex> lock(g_loggers.mutex);
    previous = std::exchange(g_loggers.owner, std::move(logger));
    IASLog* expected = previous.get();
    if (expected != nullptr) g_loggers.published.compare_exchange_strong(expected, nullptr);
  }
  // `previous` is released here, outside the lock.
}

IASLog* GetPublishedLogger() { return g_loggers.published.load(); }

void SetPublishedLogger(IASLog* logger) { g_loggers.published.store(logger); }

bool VLogTo(IASLog* logger, int level, const char* format, va_list args) {
  if (logger == nullptr || format == nullptr) return false;
  size_t length = 0;
  MessageBuffer text = FormatMessageText(format, args, &length);
  if (!text) return false;
  return logger->Log(level, "%s", text.get());
}

bool LogTo(IASLog* logger, int level, const char* format, ...) {
  if (logger == nullptr) return false;
  va_list args;
  va_start(args, format);
  const bool written = VLogTo(logger, level, format, args);
  va_end(args);
  return written;
}

bool CreateProcessLogger(const std::string& install_directory) {
  CASLogImpl* logger = new (std::nothrow) CASLogImpl;
  if (logger == nullptr) return false;
  std::shared_ptr<IASLog> owner;
  try {
    owner.reset(logger);  // deletes the logger itself if the count cannot be allocated
  } catch (...) {
    return false;
  }
  SetLoggerOwner(std::move(owner));

  // The framework holder's "%s/%s" form, so the path has a doubled slash as everywhere else.
  // A path that does not fit the 1024-byte buffer is refused rather than cut short.
  char path[kLogPathCapacity] = {};
  const int length = std::snprintf(path, sizeof(path), "%s/%s", install_directory.c_str(),
                                   kProcessLogRelativePath);
  if (length < 0 || static_cast<size_t>(length) >= sizeof(path)) return false;

  logger->SetLogFile(path);
  logger->SetLogLevel(kProcessLogLevel);
  logger->SetRotationSize(kProcessLogRotationSize);
  if (!logger->Open()) return false;
  SetPublishedLogger(logger);
  return true;
}
