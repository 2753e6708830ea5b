// Feeds arbitrary bytes to the text rules of host information: splitting at a separator taken
// from the input, lower-casing, the int test, the version token search under both rules, the
// interface name of one line, and a whole /proc/net/dev style file. Nothing may crash, and the
// results keep the shapes the rules promise.
#include "hostinfo/host_text_rules.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

// Memory-backed when there is one: every input is written to a file, which on a real disk would
// cost more than the parsing under test.
std::string TempRoot() { return ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp"; }

constexpr char kWhiteSpace[] = " \t\n\v\f\r";

const std::string& GetNetDevPath() {
  static const std::string* path = [] {
    std::string dir = TempRoot() + "/raz_fuzz_host_text_rules_XXXXXX";
    if (::mkdtemp(&dir[0]) == nullptr) std::abort();
    std::atexit([] {
      const std::string& file = GetNetDevPath();
      ::unlink(file.c_str());
      ::rmdir(file.substr(0, file.rfind('/')).c_str());
    });
    return new std::string(dir + "/dev");
  }();
  return *path;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

bool HasWhiteSpace(const std::string& text) {
  return text.find_first_of(kWhiteSpace) != std::string::npos;
}

void FuzzSplit(const std::string& separator, const std::string& text) {
  for (const std::string& piece : hostinfo::SplitText(text, separator)) {
    if (piece.empty() || piece.find_first_of(kWhiteSpace) == 0 ||
        piece.find_last_of(kWhiteSpace) == piece.size() - 1) {
      __builtin_trap();
    }
    if (!separator.empty() && piece.find(separator) != std::string::npos) __builtin_trap();
  }
}

void FuzzVersion(const std::string& text, bool neokylin_rule) {
  const std::string lower = hostinfo::ToLowerBytes(text);
  if (lower.size() != text.size() ||
      std::any_of(lower.begin(), lower.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
    __builtin_trap();
  }
  hostinfo::ReadsAsInt(text);
  const std::string token = hostinfo::FindVersionToken(lower, neokylin_rule);
  if (token.empty()) return;
  const std::vector<std::string> tokens = hostinfo::SplitText(lower, " ");
  if (std::find(tokens.begin(), tokens.end(), token) == tokens.end()) __builtin_trap();
  if (neokylin_rule && (token.size() < 3 || token[0] != 'v' || token[1] < '0' || token[1] > '9')) {
    __builtin_trap();
  }
}

void FuzzInterfaceName(const std::string& line) {
  // As a C string the line ends at its first NUL.
  const std::string name = hostinfo::ParseInterfaceName(line.c_str());
  if (HasWhiteSpace(name) || name.find('\0') != std::string::npos) __builtin_trap();
  const size_t begin = std::min(line.find_first_not_of(kWhiteSpace), line.size());
  if (line.compare(begin, name.size(), name) != 0) __builtin_trap();
}

void FuzzNetDevFile(const std::string& content) {
  const std::string& path = GetNetDevPath();
  if (!WriteFile(path, content)) std::abort();
  std::set<std::string> names;
  const int result = hostinfo::ReadInterfaceNamesFrom(path.c_str(), names);
  if (result != 0 && result != -1) __builtin_trap();
  for (const std::string& name : names) {
    // One read of a line holds at most 511 bytes.
    if (name.empty() || name.size() > 511 || HasWhiteSpace(name)) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t selector = data[0];
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  // The low bits give the separator's length, taken from the front of the rest.
  const size_t separator_size = std::min<size_t>(selector % 4, rest.size());
  FuzzSplit(rest.substr(0, separator_size), rest.substr(separator_size));
  FuzzVersion(rest, (selector & 0x80) != 0);
  FuzzInterfaceName(rest);
  FuzzNetDevFile(rest);
  return 0;
}
