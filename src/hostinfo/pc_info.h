// Host facts as the rest of the launcher sees them. Every operation answers a copy; an empty
// text means the fact could not be found. The slot order of the operations is fixed.
#pragma once

#include <string>

class IPcInfo {
 public:
  virtual std::string GetIpAddress() = 0;      // IPv4 address text
  virtual std::string GetMacAddress() = 0;     // 12 hexadecimal digits, no separators
  virtual std::string GetHostName() = 0;       // node name
  virtual std::string GetUserName() = 0;       // name of the process's real user
  virtual std::string GetKernelVersion() = 0;  // "release version machine"
  virtual std::string GetOsVersion() = 0;      // operating-system description

 protected:
  // No virtual destructor: objects are destroyed through their concrete type.
  ~IPcInfo() = default;
};
