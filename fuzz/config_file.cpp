// Feeds arbitrary bytes to the configuration file parser, then saves what it read and reads that
// back. A section whose name holds no '=' must come back exactly, in the same place in the
// section order. A name with '=' is not stable: its own header line "[A=B]" reads as the entry
// "[A" = "B]", which is then met before, and wins over, the entries written under it.
#include "support/config_file.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Memory-backed when there is one: every input is written, and a save syncs its file to disk,
// which on a real disk would cost more than the parsing under test.
std::string TempRoot() { return ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp"; }

struct Workspace {
  std::string dir;
  std::string input;   // the fuzz bytes
  std::string output;  // the first table, saved
};

const Workspace& GetWorkspace() {
  static Workspace* workspace = [] {
    auto* w = new Workspace;
    w->dir = TempRoot() + "/raz_fuzz_config_file_XXXXXX";
    if (::mkdtemp(&w->dir[0]) == nullptr) std::abort();
    w->input = w->dir + "/in.conf";
    w->output = w->dir + "/out.conf";
    std::atexit([] {
      const Workspace& done = GetWorkspace();
      ::unlink(done.input.c_str());
      ::unlink(done.output.c_str());
      ::rmdir(done.dir.c_str());
    });
    return w;
  }();
  return *workspace;
}

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

bool IsStableName(const std::string& section) { return section.find('=') == std::string::npos; }

std::vector<std::string> StableOrder(const ConfigTable& table) {
  std::vector<std::string> order;
  for (const std::string& name : table.section_order) {
    if (IsStableName(name)) order.push_back(name);
  }
  return order;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Workspace& w = GetWorkspace();
  if (!WriteFile(w.input, data, size)) std::abort();

  ConfigTable first;
  if (LoadConfigFile(first, w.input) != 1) __builtin_trap();
  // Every section read has an entry, is listed once in the order, and every entry can be
  // looked up by its stored names.
  if (first.section_order.size() != first.sections.size()) __builtin_trap();
  for (const std::string& name : first.section_order) {
    const auto section = first.sections.find(name);
    if (section == first.sections.end() || section->second.empty()) __builtin_trap();
    for (const auto& [key, value] : section->second) {
      if (key.empty() || value.empty() || GetConfigEntry(first, name, key) != value) {
        __builtin_trap();
      }
    }
  }

  // Merging the same file again changes nothing: the sections already in the table win.
  ConfigTable merged = first;
  if (LoadConfigFile(merged, w.input) != 1) __builtin_trap();
  if (merged.sections != first.sections || merged.section_order != first.section_order) {
    __builtin_trap();
  }

  if (SaveConfigFile(first, w.output) != 1) __builtin_trap();
  ConfigTable second;
  if (LoadConfigFile(second, w.output) != 1) __builtin_trap();

  // Sections without '=' come back as they were and in the same order; entries of a name with
  // '=' only ever land in sections whose names hold '=' as well.
  if (StableOrder(first) != StableOrder(second)) __builtin_trap();
  for (const auto& [name, keys] : first.sections) {
    if (!IsStableName(name)) continue;
    const auto again = second.sections.find(name);
    if (again == second.sections.end() || again->second != keys) __builtin_trap();
  }
  for (const auto& [name, keys] : second.sections) {
    (void)keys;
    if (IsStableName(name) && first.sections.count(name) == 0) __builtin_trap();
  }
  return 0;
}
