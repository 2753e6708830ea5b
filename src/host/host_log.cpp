/*
 * Hands the format and its arguments unchanged to VLogTo with the published logger.
 */
#include "host/host_log.h"

#include <cstdarg>

#include "component/process_logger.h"

void LogPublished(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  VLogTo(GetPublishedLogger(), level, format, args);
  va_end(args);
}
