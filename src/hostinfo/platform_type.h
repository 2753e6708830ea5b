// Which virtualisation platform, if any, this host is the management host of. The answer is
// kept in a cache that the caller owns and sets to PLATFORM_NOT_DETECTED before the first call;
// a filled cache is answered without running anything. Silent: no log, no output.
#pragma once

constexpr int PLATFORM_NOT_DETECTED = -1;
constexpr int PLATFORM_LINUX = 5;
constexpr int PLATFORM_H3C_CAS_V2 = 10;
constexpr int PLATFORM_H3C_CAS_V3 = 11;
constexpr int PLATFORM_ESXI_4 = 15;
constexpr int PLATFORM_ESXI_5 = 16;
constexpr int PLATFORM_ESXI_6 = 17;
constexpr int PLATFORM_XENSERVER_6_5 = 20;
constexpr int PLATFORM_XENSERVER_7_0 = 21;

// Tests VMware ESXi, then H3C CAS CVK, then XenServer, starting from PLATFORM_LINUX. A test
// that got any answer from its source ends the chain, even when it recognised no version.
int GetPlatformType(int& cache);

// The three tests, in chain order. Each returns true when its source answered, and may write
// a code into the cache. Only GetPlatformType calls them.
bool DetectVmwareEsxi(int& cache);
bool DetectH3cCas(int& cache);
bool DetectXenServer(int& cache);
