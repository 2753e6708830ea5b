#include "support/command_runner.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kDefaultExecutablePath[] = "/opt/vuvuvavud/razuzirovoruza";
constexpr char kDefaultExecutableDirectory[] = "/opt/vuvuvavud/";
constexpr size_t kLinkBufferSize = 4096;

// Reads the /proc/self/exe link. A text of kLinkBufferSize bytes may have been cut short and
// is refused like an unreadable link.
bool ReadExecutableLink(std::string& target) {
  char buffer[kLinkBufferSize] = {};
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof(buffer));
  if (length <= 0 || static_cast<size_t>(length) >= sizeof(buffer)) return false;
  target.assign(buffer, static_cast<size_t>(length));
  return true;
}

}  // namespace

// Text for a `system` result that is not a clean exit with code 0; empty for that one.
// `error_number` is the errno saved right after `system`, used only for a negative status.
// Kept outside the anonymous namespace so its classification can be tested on raw statuses:
// a stopped child never reaches us through `system`, which waits without WUNTRACED.
std::string DescribeCommandStatus(int status, int error_number, const std::string& description) {
  if (status < 0) return "do " + description + " cmd error: " + std::strerror(error_number);
  const int low7 = status & 0x7f;
  if (low7 == 0) {
    const int code = (status >> 8) & 0xff;
    if (code == 0) return std::string();
    return description + " cmd normal termination, exit status = " + std::to_string(code);
  }
  if (low7 >= 1 && low7 <= 126) {
    return description + " cmd abnormal termination, signal number = " + std::to_string(low7);
  }
  if ((status & 0xff) == 0x7f) {
    return description +
           " cmd process stopped, signal number = " + std::to_string((status >> 8) & 0xff);
  }
  return "unknown Error when do " + description + " cmd";
}

bool RunCommand(const std::string& command, const std::string& description, std::string& failure) {
  if (command.empty()) return false;
  const int status = std::system(command.c_str());
  const int error_number = errno;
  std::string text = DescribeCommandStatus(status, error_number, description);
  if (text.empty()) return true;
  failure = std::move(text);
  return false;
}

std::string GetExecutablePath() {
  std::string target;
  return ReadExecutableLink(target) ? target : std::string(kDefaultExecutablePath);
}

std::string GetExecutableDirectory() {
  std::string target;
  if (!ReadExecutableLink(target)) return kDefaultExecutableDirectory;
  const std::string::size_type slash = target.rfind('/');
  if (slash == std::string::npos || slash == 0) return target;
  return target.substr(0, slash);
}
