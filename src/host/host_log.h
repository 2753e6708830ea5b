// Logging of the entry point, the signal set-up and the watchdog: through the published
// logger, skipped silently while there is none (before the logger stage, in the watchdog).
#pragma once

enum HostLogLevel { kLogError = 0, kLogWarning = 1, kLogTrace = 2, kLogDebug = 3 };

void LogPublished(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
