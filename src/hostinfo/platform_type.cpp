#include "hostinfo/platform_type.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "hostinfo/hostinfo_constants.h"
#include "hostinfo/pc_info_linux.h"
#include "support/unique_handles.h"

using hostinfo::kH3cVersionCommand;
using hostinfo::kH3cVersionFile;
using hostinfo::kVmwareVersionCommand;
using hostinfo::kXenServerDisplayName;

namespace {

// One version word: at most 18 characters into a zero-filled 20-byte buffer.
constexpr int kWordBufferSize = 20;
constexpr int kWordReadCount = 19;

// The first line of `command`, false when it could not start or printed nothing.
bool ReadWord(const char* command, char (&word)[kWordBufferSize]) {
  UniquePipe pipe(::popen(command, "re"));
  if (!pipe) return false;
  return std::fgets(word, kWordReadCount, pipe.get()) != nullptr;
}

}  // namespace

int GetPlatformType(int& cache) {
  if (cache != PLATFORM_NOT_DETECTED) return cache;
  cache = PLATFORM_LINUX;
  if (DetectVmwareEsxi(cache)) return cache;
  if (DetectH3cCas(cache)) return cache;
  DetectXenServer(cache);
  return cache;
}

bool DetectVmwareEsxi(int& cache) {
  char word[kWordBufferSize] = {};
  if (!ReadWord(kVmwareVersionCommand, word)) return false;
  // The third word of the product line is the version: "6.7.0" is 6.x, "7.0.3" none of these.
  if (std::strncmp(word, "4.", 2) == 0) cache = PLATFORM_ESXI_4;
  if (std::strncmp(word, "5.", 2) == 0) cache = PLATFORM_ESXI_5;
  if (std::strncmp(word, "6.", 2) == 0) cache = PLATFORM_ESXI_6;
  return true;
}

bool DetectH3cCas(int& cache) {
  if (::access(kH3cVersionFile, F_OK) != 0) return false;
  char word[kWordBufferSize] = {};
  if (!ReadWord(kH3cVersionCommand, word)) return false;
  if (std::strstr(word, "V2.0") != nullptr) cache = PLATFORM_H3C_CAS_V2;
  if (std::strstr(word, "V3.0") != nullptr) cache = PLATFORM_H3C_CAS_V3;
  return true;
}

bool DetectXenServer(int& cache) {
  CPcInfoLinux info;
  std::string name;
  std::string version;
  info.DetectDistribution(name, version);
  if (version.empty()) return false;
  const std::string release = version.substr(0, 3);
  if (name != kXenServerDisplayName) return false;
  if (release == "6.5") cache = PLATFORM_XENSERVER_6_5;
  if (release == "7.0") cache = PLATFORM_XENSERVER_7_0;
  return true;
}
