/*
 * Runs CPcInfoLinux on hosts built by IsolatedHost and checks what it reports. The checks cover
 * the MAC and IPv4 address pair, the distribution name and version from /etc, the OS version
 * string with its sources in priority order, and the host, user and kernel facts. Parameterised
 * suites build veth pairs, addresses, /etc files and fake commands for each case, then construct a
 * fresh CPcInfoLinux. Every case installs a fake esxcfg-vmknic, so no answer depends on whether
 * the machine has the real one.
 */
#include "hostinfo/pc_info_linux.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "isolated_host.h"

namespace {

struct Address {
  const char* cidr;
  const char* label;  // empty: the device's own name
};

struct Interface {
  const char* name;
  const char* mac;
  const char* peer;
  const char* peer_mac;
  std::vector<Address> addresses;
};

// `esxcfg-vmknic -l` of an ESXi host: the IPv4 line of vmk0 is the one taken.
constexpr char kVmknicTable[] =
    "Interface  Port Group/DVPort/Opaque Network        IP Family IP Address      Netmask"
    "         Broadcast       MAC Address       MTU     TSO MSS   Enabled Type     NetStack\n"
    "vmk0       Management Network                      IPv6      fe80::250:56ff:fe6a:bbcc 64"
    "                              00:50:56:6a:bb:cc 1500    65535     true    STATIC   "
    "defaultTcpipStack\n"
    "vmk0       Management Network                      IPv4      10.20.30.40     "
    "255.255.255.0   10.20.30.255    00:50:56:6a:bb:cc 1500    65535     true    STATIC   "
    "defaultTcpipStack\n"
    "vmk1       vMotion                                 IPv4      10.20.31.40     "
    "255.255.255.0   10.20.31.255    00:50:56:6b:00:01 1500    65535     true    STATIC   "
    "defaultTcpipStack\n";

// An IPv4 line whose MAC column is missing: its address is found, its MAC is not.
constexpr char kVmknicWithoutMac[] =
    "vmk0       Management Network  IPv4      10.20.30.40     255.255.255.0   00:50:56:6a\n";

// A local interface that would win the scan if the scan ran on ESXi: its MAC text is smaller.
const Interface kSmallMacInterface = {
    "eth0", "00:00:5e:00:53:01", "pe0", "52:54:00:ff:00:01", {{"10.0.0.5/24", ""}}};

// The expected mac has no colons. Both mac and ip are empty when no interface qualifies or the
// vmknic line lacks a MAC.
struct AddressCase {
  const char* label;
  std::vector<Interface> interfaces;
  const char* vmknic_output;  // empty: not an ESXi host
  const char* mac;
  const char* ip;
};

// gtest prints a parameter through PrintTo, so a failure shows the case label instead of raw
// bytes.
void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.label; }

class AddressScan : public IsolatedHost, public ::testing::WithParamInterface<AddressCase> {};

// The smallest MAC is taken only among interfaces that hold an IPv4 address. In TwoInterfaces,
// 52:54:00:11:22:33 sorts before 52:54:00:aa:bb:cc, so eth1 gives 525400112233 and 192.168.1.9.
// Loopback is up but never counts, as OnlyLoopback shows.
TEST_P(AddressScan, ReportsThePairOfTheSmallestMac) {
  const AddressCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(AddFakeCommand("esxcfg-vmknic", c.vmknic_output));
  for (const Interface& i : c.interfaces) {
    ASSERT_NO_FATAL_FAILURE(AddVeth(i.name, i.mac, i.peer, i.peer_mac));
    for (const Address& a : i.addresses) {
      ASSERT_NO_FATAL_FAILURE(AddAddress(i.name, a.cidr, a.label));
    }
  }
  CPcInfoLinux info;
  EXPECT_EQ(info.GetMacAddress(), c.mac);
  EXPECT_EQ(info.GetIpAddress(), c.ip);
  // Two runs are expected even where the fake prints nothing and exits 127.
  EXPECT_EQ(CallCount("esxcfg-vmknic"), 2);  // the MAC column, then the address column
}

// The last argument turns labels into test names, so each label must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Hosts, AddressScan,
    ::testing::Values(
        AddressCase{
            "TwoInterfaces",
            {{"eth0", "52:54:00:aa:bb:cc", "pe0", "52:54:00:ff:00:01", {{"10.0.0.5/24", ""}}},
             {"eth1", "52:54:00:11:22:33", "pe1", "52:54:00:ff:00:02", {{"192.168.1.9/24", ""}}}},
            "",
            "525400112233",
            "192.168.1.9"},
        AddressCase{"OnlyLoopback", {}, "", "", ""},
        AddressCase{"NoInterfaceWithIpv4",
                    {{"eth0", "52:54:00:aa:bb:cc", "pe0", "52:54:00:ff:00:01", {}}},
                    "",
                    "",
                    ""},
        AddressCase{
            "InterfaceWithoutIpv4IsSkipped",
            {{"eth0", "52:54:00:aa:bb:cc", "pe0", "52:54:00:ff:00:01", {{"10.0.0.5/24", ""}}},
             {"eth2", "02:00:00:00:00:01", "pe2", "02:00:00:00:00:02", {}}},
            "",
            "525400aabbcc",
            "10.0.0.5"},
        AddressCase{"AliasNameIsScanned",
                    {{"eth3",
                      "52:54:00:00:00:07",
                      "pe3",
                      "52:54:00:ff:00:03",
                      {{"10.9.9.9/24", "eth3:1"}}}},
                    "",
                    "525400000007",
                    "10.9.9.9"},
        // Same MAC on eth3 and eth3:1: the IP comes from the name that sorts first, although
        // the alias address was added first.
        AddressCase{"SharedMacTakesTheFirstName",
                    {{"eth3",
                      "52:54:00:00:00:07",
                      "pe3",
                      "52:54:00:ff:00:03",
                      {{"10.9.9.9/24", "eth3:1"}, {"10.9.9.20/24", ""}}}},
                    "",
                    "525400000007",
                    "10.9.9.20"},
        AddressCase{"EsxiVmkernelLineWithoutScan",
                    {kSmallMacInterface},
                    kVmknicTable,
                    "0050566abbcc",
                    "10.20.30.40"},
        AddressCase{
            "EsxiAddressWithoutMacGivesNothing", {kSmallMacInterface}, kVmknicWithoutMac, "", ""}),
    [](const ::testing::TestParamInfo<AddressCase>& info) { return info.param.label; });

struct DistributionCase {
  const char* label;
  std::vector<std::pair<const char*, const char*>> etc_files;  // name under /etc, content
  const char* name;
  const char* version;
};

void PrintTo(const DistributionCase& c, std::ostream* os) { *os << c.label; }

class Distribution : public IsolatedHost, public ::testing::WithParamInterface<DistributionCase> {};

TEST_P(Distribution, NameAndVersionFromEtc) {
  const DistributionCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(AddFakeCommand("esxcfg-vmknic", ""));
  for (const auto& file : c.etc_files) {
    ASSERT_NO_FATAL_FAILURE(WriteEtcFile(file.first, file.second));
  }
  CPcInfoLinux info;
  // Both outputs start as stale, so each case shows they are overwritten, even with an empty
  // string.
  std::string name = "stale";
  std::string version = "stale";
  info.DetectDistribution(name, version);
  EXPECT_EQ(name, c.name);
  EXPECT_EQ(version, c.version);
}

// These cases fix the order. /etc/issue wins when it gives a known name with a version, and
// release files and lsb-release come next. A versionless match such as Debian is kept only when
// nothing later gives a version, and with nothing at all the name is linux.
INSTANTIATE_TEST_SUITE_P(
    Hosts, Distribution,
    ::testing::Values(
        DistributionCase{
            "UbuntuIssue", {{"issue", "Ubuntu 16.04.7 LTS \\n \\l\n\n"}}, "Ubuntu", "16.04.7"},
        DistributionCase{"RedHatIssue",
                         {{"issue",
                           "Red Hat Enterprise Linux Server release 7.9 (Maipo)\n"
                           "Kernel \\r on an \\m\n"}},
                         "RedHat",
                         "7.9"},
        DistributionCase{"NeoKylinIssue",
                         {{"issue", "NeoKylin Linux Advanced Server release V7Update6\n"}},
                         "NeoKylin",
                         "v7update6"},
        DistributionCase{"AmazonReleaseFile",
                         {{"system-release", "Amazon Linux AMI release 2018.03\n"}},
                         "Amazon Linux AMI",
                         "2018.03"},
        DistributionCase{"IssueIsReadBeforeReleaseFiles",
                         {{"issue", "Ubuntu 16.04.7 LTS \\n \\l\n"},
                          {"centos-release", "CentOS Linux release 7.9.2009 (Core)\n"}},
                         "Ubuntu",
                         "16.04.7"},
        DistributionCase{"ReleaseFileDecidesWhenIssueSaysNothing",
                         {{"issue", "\\S\nKernel \\r on an \\m\n"},
                          {"centos-release", "CentOS Linux release 7.9.2009 (Core)\n"}},
                         "CentOS",
                         "7.9.2009"},
        DistributionCase{"LsbRelease",
                         {{"issue", "Debian GNU/Linux \\n \\l\n"},
                          {"lsb-release",
                           "DISTRIB_ID=Ubuntu\nDISTRIB_RELEASE=18.04\nDISTRIB_CODENAME=bionic\n"
                           "DISTRIB_DESCRIPTION=\"Ubuntu 18.04.6 LTS\"\n"}},
                         "Ubuntu",
                         "18.04"},
        DistributionCase{"LsbReleaseKnownKeyInAnyOrder",
                         {{"lsb-release", "DISTRIB_RELEASE = 20.04\n\nDISTRIB_ID = ubuntu\n"}},
                         "Ubuntu",
                         "20.04"},
        DistributionCase{
            "KeyWithoutVersion", {{"issue", "Debian GNU/Linux \\n \\l\n"}}, "Debian", ""},
        DistributionCase{"NothingAtAll", {}, "linux", ""}),
    [](const ::testing::TestParamInfo<DistributionCase>& info) { return info.param.label; });

// An empty vmware_line makes the fake vmware exit 127 with no output, so it looks like a missing
// command.
struct OsVersionCase {
  const char* label;
  const char* vmware_line;  // empty: no vmware command
  const char* h3c_version;  // nullptr: no version file
  const char* issue;        // nullptr: no /etc/issue
  const char* expected;     // nullptr: the uname text
};

void PrintTo(const OsVersionCase& c, std::ostream* os) { *os << c.label; }

class OsVersion : public IsolatedHost, public ::testing::WithParamInterface<OsVersionCase> {};

// Builds the expected fallback: the five uname fields joined by single spaces.
std::string UnameText() {
  struct utsname u;
  if (uname(&u) != 0) return "uname failed";
  return std::string(u.sysname) + " " + u.nodename + " " + u.release + " " + u.version + " " +
         u.machine;
}

// The cases show the order of sources. First comes the vmware line without its newline, then the
// first line of the H3C file after an H3C prefix, then the distribution name and version, and last
// the uname text. An empty H3C file, or a distribution without a version, passes on to the next
// source.
TEST_P(OsVersion, FirstSourceThatAnswersWins) {
  const OsVersionCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(AddFakeCommand("esxcfg-vmknic", ""));
  ASSERT_NO_FATAL_FAILURE(AddFakeCommand("vmware", c.vmware_line));
  if (c.h3c_version != nullptr) {
    ASSERT_NO_FATAL_FAILURE(WriteEtcFile("h3c_cas_cvk-version", c.h3c_version));
  }
  if (c.issue != nullptr) {
    ASSERT_NO_FATAL_FAILURE(WriteEtcFile("issue", c.issue));
  }
  CPcInfoLinux info;
  EXPECT_EQ(info.GetOsVersion(), c.expected != nullptr ? c.expected : UnameText());
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, OsVersion,
    ::testing::Values(OsVersionCase{"VmwareProductLine", "VMware ESXi 6.7.0 build-8169922\n",
                                    "CAS V3.0 E0306\n", "Ubuntu 16.04.7 LTS \\n \\l\n",
                                    "VMware ESXi 6.7.0 build-8169922"},
                      OsVersionCase{"H3cVersionFile", "", "CAS V3.0 E0306\nsecond line\n",
                                    "Ubuntu 16.04.7 LTS \\n \\l\n", "H3C CAS V3.0 E0306"},
                      OsVersionCase{"EmptyH3cFileFallsThrough", "", "",
                                    "Ubuntu 16.04.7 LTS \\n \\l\n", "Ubuntu 16.04.7"},
                      OsVersionCase{"Distribution", "", nullptr, "Ubuntu 16.04.7 LTS \\n \\l\n",
                                    "Ubuntu 16.04.7"},
                      OsVersionCase{"KeyWithoutVersionFallsBackToUname", "", nullptr,
                                    "Debian GNU/Linux \\n \\l\n", nullptr},
                      OsVersionCase{"NothingFallsBackToUname", "", nullptr, nullptr, nullptr}),
    [](const ::testing::TestParamInfo<OsVersionCase>& info) { return info.param.label; });

using HostFacts = IsolatedHost;

TEST_F(HostFacts, OnlyTheUnameFallbackIsCached) {
  ASSERT_NO_FATAL_FAILURE(AddFakeCommand("esxcfg-vmknic", ""));
  // 12 is the length of the name without a terminator. The private UTS namespace keeps the change
  // away from the machine.
  ASSERT_EQ(sethostname("raz-probe-07", 12), 0);
  CPcInfoLinux info;
  const std::string fallback = info.GetOsVersion();
  EXPECT_NE(fallback.find(" raz-probe-07 "), std::string::npos) << fallback;

  ASSERT_EQ(sethostname("raz-probe-08", 12), 0);
  // The host name has changed, yet this object returns its first text, so the uname fallback is
  // kept per object.
  EXPECT_EQ(info.GetOsVersion(), fallback);

  // The other sources are asked again at every call.
  ASSERT_NO_FATAL_FAILURE(WriteEtcFile("issue", "Ubuntu 16.04.7 LTS \\n \\l\n"));
  EXPECT_EQ(info.GetOsVersion(), "Ubuntu 16.04.7");
}

TEST_F(HostFacts, HostNameIsTheNodeNameOfTheFirstCall) {
  ASSERT_NO_FATAL_FAILURE(AddFakeCommand("esxcfg-vmknic", ""));
  ASSERT_EQ(sethostname("raz-probe-07", 12), 0);
  CPcInfoLinux info;
  EXPECT_EQ(info.GetHostName(), "raz-probe-07");
  ASSERT_EQ(sethostname("raz-probe-08", 12), 0);
  // The same object keeps the name read on its first call, while a new object reads the new name.
  EXPECT_EQ(info.GetHostName(), "raz-probe-07");
  EXPECT_EQ(CPcInfoLinux().GetHostName(), "raz-probe-08");
}

TEST_F(HostFacts, UserAndKernel) {
  ASSERT_NO_FATAL_FAILURE(AddFakeCommand("esxcfg-vmknic", ""));
  CPcInfoLinux info;
  EXPECT_EQ(info.GetUserName(), "root");  // the fixture runs only as root

  struct utsname u;
  ASSERT_EQ(uname(&u), 0);
  const std::string kernel = info.GetKernelVersion();
  // The kernel text is release, version and machine from uname, joined by spaces. A second call
  // gives the same text.
  EXPECT_EQ(kernel, std::string(u.release) + " " + u.version + " " + u.machine);
  EXPECT_EQ(info.GetKernelVersion(), kernel);
}

}  // namespace
