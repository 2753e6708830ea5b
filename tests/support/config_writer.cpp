// Writes COUNT keys PREFIX0..PREFIX<COUNT-1> (values v0...) into SECTION of the configuration
// file PATH, reading each back after its write. Exit status: 0 when every write and read
// succeeded, 1 on bad arguments, 2 when a write failed, 3 when a read did not return the value.
#include <cstdlib>
#include <string>

#include "support/config_file.h"

int main(int argc, char** argv) {
  if (argc != 5) return 1;
  const std::string path = argv[1];
  const std::string section = argv[2];
  const std::string prefix = argv[3];
  const int count = std::atoi(argv[4]);
  for (int i = 0; i < count; ++i) {
    const std::string key = prefix + std::to_string(i);
    const std::string expected = "v" + std::to_string(i);
    if (!WriteConfigValue(path, section, key, expected)) return 2;
    std::string value;
    if (!ReadConfigValue(path, section, key, value) || value != expected) return 3;
  }
  return 0;
}
