/*
 * Gathers the host facts on Linux: the address pair, host name, user name, kernel text and an OS
 * version string. The constructor runs CollectInterfaces once; that fills addresses_ (MAC text to
 * IPv4 texts) from two shell commands or from interface ioctls, and the first map entry becomes
 * the stored pair. The other getters each compute their answer on demand, keeping it in a member
 * once it is non-empty. DetectDistribution builds a list of candidate release files and hands each
 * to ScanLsbRelease or ScanReleaseText until one of them decides both name and version.
 */
#include "hostinfo/pc_info_linux.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <vector>

#include "hostinfo/host_text_rules.h"
#include "hostinfo/hostinfo_constants.h"
#include "support/paths.h"
#include "support/unique_handles.h"

using hostinfo::FindVersionToken;
using hostinfo::kDefaultDistributionName;
using hostinfo::kDistributionKeys;
using hostinfo::kEsxiIpCommand;
using hostinfo::kEsxiMacCommand;
using hostinfo::kEtcDirectory;
using hostinfo::kH3cPrefix;
using hostinfo::kH3cVersionFile;
using hostinfo::kIfconfErrorMessage;
using hostinfo::kIssueFile;
using hostinfo::kLoopbackMac;
using hostinfo::kLsbReleaseName;
using hostinfo::kMallocErrorMessage;
using hostinfo::kNeoKylinDisplayName;
using hostinfo::kNeoKylinReleaseFile;
using hostinfo::kNodeNameTooLongMessage;
using hostinfo::kOpenDirErrorMessage;
using hostinfo::kProcNetDev;
using hostinfo::kReleaseNamePart;
using hostinfo::kSocketErrorMessage;
using hostinfo::kVmwareProductCommand;
using hostinfo::ReadInterfaceNamesFrom;
using hostinfo::SplitText;
using hostinfo::ToLowerBytes;

namespace {

constexpr int kCommandLineBufferSize = 128;  // one command line: at most 126 characters
constexpr int kFileLineBufferSize = 1024;    // one release-file read: at most 1023 characters
constexpr int kH3cLineCount = 1023;          // the H3C version line: at most 1022 characters
// SIOCGIFCONF buffer sizing: where struct ifreq is 40 bytes, 1200 bytes hold 30 entries and each
// growth step adds room for 10 more.
constexpr size_t kIfconfInitialSize = 1200;
constexpr size_t kIfconfGrowth = 400;
// A node name of this length or longer is refused by GetHostName, which then leaves host_name_
// empty.
constexpr size_t kMaxNodeName = 1024;

// Frees the malloc'd SIOCGIFCONF buffer, so that it can be grown in place with realloc.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// A zeroed request for `name`, refused when the name does not fit the 16-byte field: a cut
// name would ask about another interface.
bool MakeRequest(const std::string& name, struct ifreq& request) {
  std::memset(&request, 0, sizeof(request));
  // Only names shorter than the field are copied, so the memset leaves a terminating zero: "eth0"
  // fills 4 bytes and 12 zeros follow.
  if (name.size() >= sizeof(request.ifr_name)) return false;
  std::memcpy(request.ifr_name, name.data(), name.size());
  return true;
}

// Opens a fresh datagram socket for each query; it closes when sock leaves scope. The contents of
// request are meaningful only when this returns true.
bool QueryInterface(const std::string& name, unsigned long command, struct ifreq& request) {
  if (!MakeRequest(name, request)) return false;
  UniqueFd sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!sock) return false;
  return ::ioctl(sock.get(), command, &request) == 0;
}

// Joins the fields with single spaces, e.g. {"5.15.0", "#1 SMP", "x86_64"} gives "5.15.0 #1 SMP
// x86_64".
std::string JoinUname(std::initializer_list<const char*> fields) {
  std::string text;
  bool first = true;
  for (const char* field : fields) {
    if (!first) text += ' ';
    text += field;
    first = false;
  }
  return text;
}

}  // namespace

CPcInfoLinux::CPcInfoLinux()
    : distribution_names_{{"red", "RedHat"},
                          {"ubuntu", "Ubuntu"},
                          {"suse", "SuSe"},
                          {"centos", "CentOS"},
                          {"mandriva", "Mandriva"},
                          {"debian", "Debian"},
                          {"gentoo", "Gentoo"},
                          {"slackware", "Slackware"},
                          {"knoppix", "Knoppix"},
                          {"mepis", "Mepis"},
                          {"xrandros", "Xrandros"},
                          {"freebsd", "FreeBSD"},
                          {"amazon", "Amazon Linux AMI"},
                          {"xenserver", "XenServer"},
                          {"neokylin", "NeoKylin"}} {
  // A return of 0 means addresses_ holds at least one entry, so begin() is valid. std::map orders
  // by key, so the smallest MAC text wins, and front() is the first IP recorded for it.
  if (CollectInterfaces() == 0) {
    const auto& first = *addresses_.begin();
    mac_address_ = first.first;
    if (!first.second.empty()) ip_address_ = first.second.front();
  }
}

CPcInfoLinux::~CPcInfoLinux() = default;

std::string CPcInfoLinux::GetIpAddress() { return ip_address_; }

std::string CPcInfoLinux::GetMacAddress() { return mac_address_; }

std::string CPcInfoLinux::GetHostName() {
  if (host_name_.empty()) {
    struct utsname info;
    if (::uname(&info) == 0) {
      // A failed uname or an over-long name leaves host_name_ empty, so the next call tries again.
      if (std::strlen(info.nodename) < kMaxNodeName) {
        host_name_ = info.nodename;
      } else {
        std::perror(kNodeNameTooLongMessage);
      }
    }
  }
  return host_name_;
}

std::string CPcInfoLinux::GetUserName() {
  if (user_name_.empty()) {
    // The reentrant lookup: framework threads may be running by the time this is asked.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when there is no fixed limit, so 16384 bytes are used instead. If the
    // entry does not fit, getpwuid_r fails and the name stays empty until a later call.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_name != nullptr) {
      user_name_ = found->pw_name;
    }
  }
  return user_name_;
}

std::string CPcInfoLinux::GetKernelVersion() {
  if (kernel_version_.empty()) {
    struct utsname info;
    if (::uname(&info) == 0)
      kernel_version_ = JoinUname({info.release, info.version, info.machine});
  }
  return kernel_version_;
}

std::string CPcInfoLinux::GetOsVersion() {
  std::string text;
  // The command runs on every call; only its first line, without the newline, is kept.
  ReadCommandFirstLine(kVmwareProductCommand, text);
  if (!text.empty()) return text;

  text = ReadH3cVersion();
  if (!text.empty()) return text;

  std::string name;
  std::string version;
  DetectDistribution(name, version);
  // A name without a version does not count as an answer here.
  if (!version.empty()) return name + " " + version;

  if (fallback_os_version_.empty()) {
    struct utsname info;
    if (::uname(&info) == 0) {
      fallback_os_version_ =
          JoinUname({info.sysname, info.nodename, info.release, info.version, info.machine});
    }
  }
  return fallback_os_version_;
}

void CPcInfoLinux::DetectDistribution(std::string& name, std::string& version) {
  // The defaults are set first, so every early return below still leaves the name and version
  // defined.
  name = kDefaultDistributionName;
  version.clear();

  std::vector<std::string> candidates;
  try {
    // These two files are tried before any directory entry.
    candidates.push_back(kIssueFile);
    candidates.push_back(kNeoKylinReleaseFile);
    UniqueDir dir(::opendir(kEtcDirectory));
    if (!dir) {
      std::printf("%s", kOpenDirErrorMessage);
      return;
    }
    // Directory order, no type filter: the first release file listed that tells decides.
    while (const struct dirent* entry = ::readdir(dir.get())) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      // The entry name is appended straight to kEtcDirectory, so that constant has to end with a
      // path separator.
      if (std::strstr(entry->d_name, kReleaseNamePart) == nullptr) continue;
      candidates.push_back(std::string(kEtcDirectory) + entry->d_name);
    }
  } catch (const std::bad_alloc&) {
    // A failed allocation while building the list ends the whole process with status 1.
    std::printf("%s", kMallocErrorMessage);
    std::exit(1);
  }

  const size_t etc_length = std::strlen(kEtcDirectory);
  for (const std::string& path : candidates) {
    UniqueFile file(std::fopen(path.c_str(), "re"));
    if (!file) continue;
    // Only the path whose part after the directory prefix equals kLsbReleaseName is parsed as
    // KEY=VALUE lines.
    const bool lsb = path.compare(etc_length, std::string::npos, kLsbReleaseName) == 0;
    const bool decided = lsb ? ScanLsbRelease(file.get(), name, version)
                             : ScanReleaseText(file.get(), name, version);
    if (decided) return;
  }
}

bool CPcInfoLinux::ScanLsbRelease(FILE* file, std::string& name, std::string& version) {
  bool seen_id = false;
  bool seen_release = false;
  char line[kFileLineBufferSize];
  while (std::fgets(line, sizeof(line), file) != nullptr) {
    const std::vector<std::string> pieces = SplitText(line, "=");
    // Lines that SplitText does not break into at least two pieces are skipped.
    if (pieces.size() < 2) continue;
    if (pieces[0] == "DISTRIB_ID") {
      const auto known = distribution_names_.find(pieces[1]);
      // The lookup is exact, so an id not spelled as a lower-case key is used as written. The name
      // is written even if this file never decides, and it stays for the next candidate.
      name = known != distribution_names_.end() ? known->second : pieces[1];
      seen_id = true;
    } else if (pieces[0] == "DISTRIB_RELEASE") {
      version = pieces[1];
      seen_release = true;
    }
    if (seen_id && seen_release) return true;
  }
  return false;
}

bool CPcInfoLinux::ScanReleaseText(FILE* file, std::string& name, std::string& version) {
  // Built once per process from the colon-separated key list.
  static const std::vector<std::string> keys = SplitText(kDistributionKeys, ":");
  char line[kFileLineBufferSize];
  while (std::fgets(line, sizeof(line), file) != nullptr) {
    const std::string lower = ToLowerBytes(line);
    for (const std::string& key : keys) {
      if (lower.find(key) == std::string::npos) continue;
      // operator[] inserts an empty display name for a key missing from the constructor's map.
      name = distribution_names_[key];
      // An empty token does not stop the search; the remaining keys and lines are still tried.
      std::string token = FindVersionToken(lower, name == kNeoKylinDisplayName);
      if (!token.empty()) {
        version = std::move(token);
        return true;
      }
    }
  }
  return false;
}

int CPcInfoLinux::CollectInterfaces() {
  std::string mac;
  std::string ip;
  ReadCommandFirstLine(kEsxiMacCommand, mac);
  ReadCommandFirstLine(kEsxiIpCommand, ip);
  if (!mac.empty()) {
    // "00:50:56:aa:bb:cc" becomes "005056aabbcc", the same 12-digit form that GetInterfaceMac
    // produces.
    mac.erase(std::remove(mac.begin(), mac.end(), ':'), mac.end());
    // A MAC without an IP is a failure, and the ioctl scan is not tried.
    if (ip.empty()) return -1;
    addresses_[mac].push_back(ip);
    return 0;
  }
  // An ESXi address without a MAC is a failure of its own; the ioctl scan is not tried.
  if (!ip.empty()) return -1;

  std::set<std::string> names;
  {
    UniqueFd sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!sock) {
      std::printf("%s", kSocketErrorMessage);
      return -1;
    }
    // The kernel fills at most the buffer; a full buffer may have cut the list, so grow it.
    size_t size = kIfconfInitialSize;
    std::unique_ptr<char, FreeDeleter> buffer(static_cast<char*>(std::malloc(size)));
    if (!buffer) return -1;
    struct ifconf list;
    for (;;) {
      std::memset(&list, 0, sizeof(list));
      list.ifc_len = static_cast<int>(size);
      list.ifc_buf = buffer.get();
      if (::ioctl(sock.get(), SIOCGIFCONF, &list) != 0) {
        buffer.reset();
        std::printf("%s", kIfconfErrorMessage);
        return -1;
      }
      // A result shorter than the buffer means the list was complete; an exact fill triggers
      // another ioctl with 400 more bytes.
      if (static_cast<size_t>(list.ifc_len) != size) break;
      void* larger = std::realloc(buffer.get(), size + kIfconfGrowth);
      if (larger == nullptr) return -1;
      // realloc already owns or has freed the old block, so it is released without a free before
      // the new one is adopted. On failure the old block is still held and is freed by the
      // unique_ptr.
      buffer.release();
      buffer.reset(static_cast<char*>(larger));
      size += kIfconfGrowth;
    }
    // Closed before the per-interface queries, which open their own sockets.
    sock.reset();

    // The SIOCGIFCONF names are merged only when ReadInterfaceNames returns 0; the set drops
    // duplicates and keeps the names sorted.
    if (ReadInterfaceNames(names) == 0) {
      const size_t count = static_cast<size_t>(list.ifc_len) / sizeof(struct ifreq);
      for (size_t i = 0; i < count; ++i) {
        const struct ifreq& entry = list.ifc_req[i];
        // A name that fills all IFNAMSIZ bytes carries no terminator, so strnlen bounds the copy.
        names.insert(std::string(entry.ifr_name, strnlen(entry.ifr_name, IFNAMSIZ)));
      }
    }
  }

  // Ascending name order: among interfaces sharing a MAC, the first name gives the IP.
  for (const std::string& name : names) {
    std::string address;
    std::string hardware;
    // Interfaces without an IPv4 address or without a readable hardware address are left out.
    if (GetInterfaceAddress(name, address) != 0) continue;
    if (GetInterfaceMac(name, hardware) != 0) continue;
    if (hardware == kLoopbackMac) continue;
    addresses_[hardware].push_back(address);
  }
  // Returns 0 only when at least one pair was recorded, which the constructor relies on.
  return addresses_.empty() ? -1 : 0;
}

// Leaves output untouched when the command cannot start or prints nothing, so callers pass in an
// empty string.
void CPcInfoLinux::ReadCommandFirstLine(const char* command, std::string& output) {
  UniquePipe pipe(::popen(command, "re"));
  if (!pipe) return;
  char line[kCommandLineBufferSize] = {};
  if (std::fgets(line, kCommandLineBufferSize - 1, pipe.get()) != nullptr) {
    output.assign(line, std::strcspn(line, "\n"));
  }
}

int CPcInfoLinux::ReadInterfaceNames(std::set<std::string>& names) {
  return ReadInterfaceNamesFrom(kProcNetDev, names);
}

int CPcInfoLinux::GetInterfaceAddress(const std::string& name, std::string& ip) {
  struct ifreq request;
  if (!QueryInterface(name, SIOCGIFADDR, request)) return -1;
  // The request has room for an IPv4 socket address only; nothing else is formatted.
  if (request.ifr_addr.sa_family != AF_INET) return -1;
  struct sockaddr_in address;
  // The bytes are copied into a sockaddr_in instead of read through a cast pointer.
  std::memcpy(&address, &request.ifr_addr, sizeof(address));
  char text[256] = {};
  if (::inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text)) == nullptr) return -1;
  ip = text;
  return 0;
}

int CPcInfoLinux::GetInterfaceMac(const std::string& name, std::string& mac) {
  struct ifreq request;
  if (!QueryInterface(name, SIOCGIFHWADDR, request)) return -1;
  const auto* bytes = reinterpret_cast<const unsigned char*>(request.ifr_hwaddr.sa_data);
  char text[16];
  // The first six bytes become 12 lower-case hex digits, e.g. 00 1a 2b 3c 4d 5e gives
  // "001a2b3c4d5e"; 13 bytes fit in the 16-byte buffer. sa_family is not checked.
  std::snprintf(text, sizeof(text), "%02x%02x%02x%02x%02x%02x", bytes[0], bytes[1], bytes[2],
                bytes[3], bytes[4], bytes[5]);
  mac = text;
  return 0;
}

std::string CPcInfoLinux::ReadH3cVersion() {
  std::string result;
  // A missing file gives an empty result without an open attempt.
  if (!PathExists(kH3cVersionFile)) return result;
  UniqueFile file(std::fopen(kH3cVersionFile, "re"));
  if (!file) return result;
  char line[kFileLineBufferSize] = {};
  if (std::fgets(line, kH3cLineCount, file.get()) != nullptr) {
    std::string rest(line);
    const size_t feed = rest.find('\n');
    // Only the first newline is removed; a line that was only a newline yields an empty result,
    // not the bare prefix.
    if (feed != std::string::npos) rest.erase(feed, 1);
    if (!rest.empty()) result = kH3cPrefix + rest;
  }
  return result;
}
