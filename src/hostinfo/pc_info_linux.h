// The Linux host information provider. The constructor scans the addresses at once (two shell
// pipelines for VMware ESXi, otherwise the interface ioctls); the other facts are worked out
// when asked for. Nothing here logs: the few failure messages go to stdout or stderr, and
// every other failure is an empty result. Belongs to the thread that created it.
#pragma once

#include <cstdio>
#include <list>
#include <map>
#include <set>
#include <string>

#include "hostinfo/pc_info.h"

class CPcInfoLinux final : public IPcInfo {
 public:
  CPcInfoLinux();
  ~CPcInfoLinux();

  // The address pair of the interface with an IPv4 address whose MAC text is smallest in byte
  // order (on ESXi, the first IPv4 VMkernel interface); both empty when there is none.
  std::string GetIpAddress() override;
  std::string GetMacAddress() override;
  std::string GetHostName() override;
  std::string GetUserName() override;
  std::string GetKernelVersion() override;
  // `vmware -v`, else the H3C CAS version file, else "<distribution> <version>", else the
  // uname fields. Only the uname text is cached.
  std::string GetOsVersion() override;

  // Distribution display name and version from /etc/issue, /etc/neokylin-release and the
  // /etc/*-release files; "linux" and an empty version when nothing tells.
  void DetectDistribution(std::string& name, std::string& version);

 private:
  int CollectInterfaces();
  static void ReadCommandFirstLine(const char* command, std::string& output);
  static int ReadInterfaceNames(std::set<std::string>& names);
  static int GetInterfaceAddress(const std::string& name, std::string& ip);
  static int GetInterfaceMac(const std::string& name, std::string& mac);
  static std::string ReadH3cVersion();
  // Both return true when the file decided the result and the search is over.
  bool ScanLsbRelease(FILE* file, std::string& name, std::string& version);
  bool ScanReleaseText(FILE* file, std::string& name, std::string& version);

  std::string ip_address_;
  std::string mac_address_;
  std::string host_name_;
  std::string user_name_;
  std::string kernel_version_;
  std::string fallback_os_version_;
  std::map<std::string, std::list<std::string>> addresses_;  // MAC text -> IPv4 texts
  std::map<std::string, std::string> distribution_names_;    // lower-case key -> display name
};
