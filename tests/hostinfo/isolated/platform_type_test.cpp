/*
 * Runs GetPlatformType on an isolated host where vmware and esxcfg-vmknic are fake commands with
 * fixed output and cat and awk are recorded, so each case can count which detection steps ran. The
 * cases show the chain order: the vmware line first, then the h3c version file, then the XenServer
 * release file through a host information object, with an answer from an earlier step skipping
 * every later one. Each detection stores its code in the caller's cache, and a cache already
 * filled with any of the five values tried is returned with no command run.
 */
#include "hostinfo/platform_type.h"

#include <gtest/gtest.h>

#include <string>

#include "isolated_host.h"

namespace {

// One host: what vmware prints, the contents of the two /etc files, the expected code, and which
// later steps must have run. Code 5 is what the unknown versions and the host with no marker both
// get.
struct PlatformCase {
  const char* label;
  const char* vmware_line;  // empty: no vmware command
  const char* h3c_version;  // nullptr: no /etc/h3c_cas_cvk-version
  const char* xen_release;  // nullptr: no /etc/xenserver-release
  int code;
  bool h3c_ran;  // the version file was read through its pipeline
  bool xen_ran;  // a host information object was built (it runs esxcfg-vmknic twice)
};

// Lets gtest print a case by its label in failure messages rather than as raw bytes.
void PrintTo(const PlatformCase& c, std::ostream* os) { *os << c.label; }

class PlatformType : public IsolatedHost, public ::testing::WithParamInterface<PlatformCase> {
 protected:
  // Building a host information object runs esxcfg-vmknic, so every case needs it to print
  // nothing; cat and awk are recorded so their call counts can be checked.
  void SetUp() override {
    IsolatedHost::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(AddFakeCommand("esxcfg-vmknic", ""));
    ASSERT_NO_FATAL_FAILURE(AddRecordingCommand("cat"));
    ASSERT_NO_FATAL_FAILURE(AddRecordingCommand("awk"));
  }
};

constexpr char kXen70[] = "XenServer release 7.0.0-125380c (xenenterprise)\n";
constexpr char kH3cV30[] = "CAS V3.0 E0306\n";

TEST_P(PlatformType, DetectsInChainOrder) {
  const PlatformCase& c = GetParam();
  // vmware is faked in every case, an empty line included, which is why exactly one call is
  // expected below.
  ASSERT_NO_FATAL_FAILURE(AddFakeCommand("vmware", c.vmware_line));
  if (c.h3c_version != nullptr) {
    ASSERT_NO_FATAL_FAILURE(WriteEtcFile("h3c_cas_cvk-version", c.h3c_version));
  }
  if (c.xen_release != nullptr) {
    ASSERT_NO_FATAL_FAILURE(WriteEtcFile("xenserver-release", c.xen_release));
  }
  // Starting from PLATFORM_NOT_DETECTED forces a full detection, whose answer must then be written
  // back through this reference.
  int cache = PLATFORM_NOT_DETECTED;
  EXPECT_EQ(GetPlatformType(cache), c.code);
  EXPECT_EQ(cache, c.code);
  EXPECT_EQ(CallCount("vmware"), 1);
  EXPECT_EQ(CallCount("cat"), c.h3c_ran ? 1 : 0);
  // Each host information object runs esxcfg-vmknic twice, so 2 means the chain reached the
  // XenServer step and 0 means an earlier step answered.
  EXPECT_EQ(CallCount("esxcfg-vmknic"), c.xen_ran ? 2 : 0);

  // The filled cache answers alone.
  EXPECT_EQ(GetPlatformType(cache), c.code);
  EXPECT_EQ(CallCount("vmware"), 1);
}

// Case names come from the labels, as in Hosts/PlatformType.DetectsInChainOrder/H3cEmptyFile. In
// that case the empty version file is read but gives no answer, so the chain goes on to XenServer.
INSTANTIATE_TEST_SUITE_P(
    Hosts, PlatformType,
    ::testing::Values(
        // An ESXi line ends the chain, even with a version it does not know.
        PlatformCase{"Esxi41", "VMware ESXi 4.1.0 build-260247\n", kH3cV30, kXen70, 15, false,
                     false},
        PlatformCase{"Esxi55", "VMware ESXi 5.5.0 build-1331820\n", kH3cV30, kXen70, 16, false,
                     false},
        PlatformCase{"Esxi67", "VMware ESXi 6.7.0 build-8169922\n", kH3cV30, kXen70, 17, false,
                     false},
        PlatformCase{"Esxi70", "VMware ESXi 7.0.3 build-19193900\n", kH3cV30, kXen70, 5, false,
                     false},
        // Likewise a version file line ends it before XenServer.
        PlatformCase{"H3cV20", "", "CAS V2.0 E0218\n", kXen70, 10, true, false},
        PlatformCase{"H3cV30", "", kH3cV30, kXen70, 11, true, false},
        PlatformCase{"H3cOtherWord", "", "CAS E0710 V3.0\n", kXen70, 5, true, false},
        PlatformCase{"H3cEmptyFile", "", "", kXen70, 21, true, true},
        PlatformCase{"XenServer65", "", nullptr, "XenServer release 6.5.0-90233c (xenenterprise)\n",
                     20, false, true},
        PlatformCase{"XenServer70", "", nullptr, kXen70, 21, false, true},
        PlatformCase{"XenServer71", "", nullptr, "XenServer release 7.1.0-1377 (xenenterprise)\n",
                     5, false, true},
        PlatformCase{"PlainLinux", "", nullptr, nullptr, 5, false, true}),
    [](const ::testing::TestParamInfo<PlatformCase>& info) { return info.param.label; });

using PlatformCache = PlatformType;

// Every marker is present and vmware would answer, yet no command may run: each pre-filled value,
// 0 and -2 included, comes back unchanged and stays in the cache.
TEST_F(PlatformCache, FilledCacheRunsNoCommand) {
  ASSERT_NO_FATAL_FAILURE(AddFakeCommand("vmware", "VMware ESXi 6.7.0 build-8169922\n"));
  ASSERT_NO_FATAL_FAILURE(WriteEtcFile("h3c_cas_cvk-version", kH3cV30));
  ASSERT_NO_FATAL_FAILURE(WriteEtcFile("xenserver-release", kXen70));
  for (int filled : {PLATFORM_LINUX, PLATFORM_ESXI_5, PLATFORM_XENSERVER_7_0, 0, -2}) {
    int cache = filled;
    EXPECT_EQ(GetPlatformType(cache), filled);
    EXPECT_EQ(cache, filled);
  }
  EXPECT_EQ(CallCount("vmware"), 0);
  EXPECT_EQ(CallCount("cat"), 0);
  EXPECT_EQ(CallCount("awk"), 0);
  EXPECT_EQ(CallCount("esxcfg-vmknic"), 0);
}

}  // namespace
