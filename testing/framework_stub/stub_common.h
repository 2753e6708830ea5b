// Shared by both stand-in libraries: the settings file beside the library and the record file
// the tests read. Each library is one translation unit, so everything here is internal.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "component/as_code.h"
#include "component/as_interfaces.h"

namespace {

// Directory of the library this code was linked into, as the loader was given it.
inline std::string LibraryDirectory() {
  Dl_info info{};
  static const int anchor = 0;
  if (dladdr(&anchor, &info) == 0 || info.dli_fname == nullptr) return ".";
  const std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Value of `key` in stub_settings.conf beside the library ("key=value" lines, '#' comments),
// or `fallback`. Read at every call so a test can change it between calls.
inline std::string Setting(const std::string& key, const std::string& fallback) {
  std::ifstream in(LibraryDirectory() + "/stub_settings.conf");
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    if (eq != std::string::npos && line.compare(0, eq, key) == 0 && eq == key.size()) {
      return line.substr(eq + 1);
    }
  }
  return fallback;
}

// Appends one line to the record file with a single write, so lines of several processes do
// not interleave.
inline void Record(const std::string& text) {
  const std::string path = Setting("record", LibraryDirectory() + "/stub_record.log");
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string line = text + "\n";
  if (write(fd, line.data(), line.size()) < 0) perror("stub record");
  close(fd);
}

inline const char* OrNull(const char* text) { return text != nullptr ? text : "<null>"; }

// Reads a string attribute the way a framework component does: size first, then the value.
inline std::string ReadStringAttr(IASBundle* bundle, const char* name) {
  int size = 0;
  if (bundle->GetString(name, nullptr, &size) != AS_S_MOREDATA || size <= 0) return "<absent>";
  std::string buffer(static_cast<size_t>(size), '\0');
  int got = size;
  if (bundle->GetString(name, &buffer[0], &got) != AS_OK || got != size || buffer.back() != '\0') {
    return "<size-protocol-error>";
  }
  buffer.pop_back();
  return buffer;
}

// References the caller holds on `bundle`: AddRef answers the count from before the call.
inline std::string CountReferences(IASBundle* bundle) {
  const int64_t held = bundle->AddRef();
  bundle->Release();
  return std::to_string(held);
}

}  // namespace
