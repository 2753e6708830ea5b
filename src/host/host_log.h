// Logging of the entry point, the signal set-up and the watchdog: through the published
// logger, skipped silently while there is none (before the logger stage, in the watchdog).
#pragma once

#include "component/as_log.h"

constexpr int kLogError = AS_LOG_ERROR;
constexpr int kLogWarning = AS_LOG_WARNING;
constexpr int kLogTrace = AS_LOG_TRACE;
constexpr int kLogDebug = AS_LOG_DEBUG;

void LogPublished(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
