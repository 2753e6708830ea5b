// printf-style formatting of a whole message into a buffer of exactly its size, with no fixed
// limit and no truncation.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <memory>

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using MessageBuffer = std::unique_ptr<char, FreeDeleter>;

// Null when the format cannot be expanded or the buffer cannot be allocated; otherwise the
// zero-terminated text, with its length in `length`. `args` is left unconsumed for the caller.
MessageBuffer FormatMessageText(const char* format, va_list args, size_t* length)
    __attribute__((format(printf, 1, 0)));
