// Fixed paths, commands and console texts of the host information subsystem, in one place.
#pragma once

namespace hostinfo {

inline constexpr char kEtcDirectory[] = "/etc/";
inline constexpr char kIssueFile[] = "/etc/issue";
inline constexpr char kNeoKylinReleaseFile[] = "/etc/neokylin-release";
inline constexpr char kReleaseNamePart[] = "-release";
inline constexpr char kLsbReleaseName[] = "lsb-release";
inline constexpr char kH3cVersionFile[] = "/etc/h3c_cas_cvk-version";
inline constexpr char kProcNetDev[] = "/proc/net/dev";

// The MAC ($8) and address ($5) columns of the first IPv4 VMkernel interface on VMware ESXi;
// both print nothing on other hosts.
inline constexpr char kEsxiMacCommand[] =
    "esxcfg-vmknic -l 2>/dev/null | grep IPv4 | "
    "grep '[0-9a-fA-F][0-9a-fA-F]:[0-9a-fA-F][0-9a-fA-F]' | awk '{print $8}' | head -n 1";
inline constexpr char kEsxiIpCommand[] =
    "esxcfg-vmknic -l 2>/dev/null | grep IPv4 | "
    "grep '[0-9a-fA-F][0-9a-fA-F]:[0-9a-fA-F][0-9a-fA-F]' | awk '{print $5}' | head -n 1";
inline constexpr char kVmwareProductCommand[] = "vmware -v 2>/dev/null";
inline constexpr char kVmwareVersionCommand[] =
    "vmware -v 2>/dev/null | awk '{print $3}' | head -n 1";
inline constexpr char kH3cVersionCommand[] =
    "cat /etc/h3c_cas_cvk-version 2>/dev/null | awk '{print $2}' | head -n 1";

// Searched in this order; every key is also a key of the display-name table.
inline constexpr char kDistributionKeys[] =
    "red:ubuntu:suse:centos:mandriva:debian:gentoo:slackware:"
    "knoppix:mepis:xrandros:freebsd:amazon:xenserver:neokylin";
inline constexpr char kNeoKylinDisplayName[] = "NeoKylin";
inline constexpr char kXenServerDisplayName[] = "XenServer";
inline constexpr char kDefaultDistributionName[] = "linux";
inline constexpr char kH3cPrefix[] = "H3C ";
inline constexpr char kLoopbackMac[] = "000000000000";

inline constexpr char kSocketErrorMessage[] = "call socket error!\n";
inline constexpr char kIfconfErrorMessage[] = "call get_ifconf error!\n";
inline constexpr char kOpenDirErrorMessage[] = "open dir error\n";
inline constexpr char kMallocErrorMessage[] = "malloc error | logrotate\n";
inline constexpr char kNodeNameTooLongMessage[] = "get pc name nodename too long\n";

}  // namespace hostinfo
