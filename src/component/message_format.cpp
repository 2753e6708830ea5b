/*
 * Formats a printf-style message in two passes: vsnprintf with no buffer measures it, then a
 * zeroed buffer of exactly that length plus terminator is filled.
 */
#include "component/message_format.h"

#include <cstdio>

MessageBuffer FormatMessageText(const char* format, va_list args, size_t* length) {
  va_list measure;
  // Each pass reads its own copy, so the caller's args stay unconsumed.
  va_copy(measure, args);
  const int n = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (n < 0) return nullptr;

  MessageBuffer text(static_cast<char*>(std::calloc(static_cast<size_t>(n) + 1, 1)));
  if (!text) return nullptr;
  va_list fill;
  va_copy(fill, args);
  std::vsnprintf(text.get(), static_cast<size_t>(n) + 1, format, fill);
  va_end(fill);
  *length = static_cast<size_t>(n);
  return text;
}
