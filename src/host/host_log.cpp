#include "host/host_log.h"

// Filled in when the process logger lands.
void LogPublished(int, const char*, ...) {}
