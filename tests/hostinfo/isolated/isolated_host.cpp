/*
 * Implements the IsolatedHost fixture, which turns each test case into a private host before the
 * code under test runs. SetUp first checks that run_isolated.sh started the process, as root, in
 * private network and mount namespaces. It then unshares a fresh network and UTS namespace, lays a
 * tmpfs-backed overlay over /etc, hides the release, issue and H3C version files, and puts a
 * scratch bin directory first in PATH. The helpers add interfaces, /etc files and shell-script
 * commands that log each call. TearDown undoes PATH and the mounts in reverse order.
 */
#include "isolated_host.h"

#include <dirent.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

std::string NamespaceOf(const char* path) {
  char target[128] = {};
  // The link text names the namespace, so equal texts mean the same namespace. One byte is left
  // for the terminator, and a failed read gives an empty string.
  const ssize_t n = readlink(path, target, sizeof(target) - 1);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

// Only inside the namespaces the wrapper made: never the machine's own /etc or interfaces.
bool InsidePrivateNamespaces(std::string& reason) {
  const char* marker = getenv("RAZ_HOSTINFO_ISOLATED");
  if (marker == nullptr || std::strcmp(marker, "1") != 0) {
    reason =
        "these cases create interfaces and mount over /etc; run them through "
        "tests/hostinfo/run_isolated.sh (ctest -R hostinfo_isolated)";
    return false;
  }
  if (geteuid() != 0) {
    reason = "root is needed for interfaces and mounts";
    return false;
  }
  // The wrapper exports the namespace texts it saw outside. If either one matches here, the
  // process was not moved into a new namespace.
  const std::string net = NamespaceOf("/proc/self/ns/net");
  const std::string mnt = NamespaceOf("/proc/self/ns/mnt");
  const char* outer_net = getenv("RAZ_HOSTINFO_OUTER_NETNS");
  const char* outer_mnt = getenv("RAZ_HOSTINFO_OUTER_MNTNS");
  if (net.empty() || mnt.empty() || outer_net == nullptr || outer_mnt == nullptr ||
      net == outer_net || mnt == outer_mnt) {
    reason = "not inside private network and mount namespaces";
    return false;
  }
  const std::string init_net = NamespaceOf("/proc/1/ns/net");  // unreadable in some sandboxes
  if (!init_net.empty() && init_net == net) {
    reason = "in the network namespace of PID 1";
    return false;
  }
  return true;
}

std::string FindInPath(const std::string& path_list, const std::string& name) {
  std::stringstream dirs(path_list);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty PATH entry stands for the current directory, as in the shell, and the first
    // executable match wins.
    const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::string();
}

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // Each single quote closes the quoted run, adds an escaped quote and reopens it, so it's
      // becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace

void IsolatedHost::SetUp() {
  std::string reason;
  // GTEST_SKIP and failed ASSERTs return from SetUp, but TearDown still runs. The flags and
  // scratch_ set below tell TearDown which steps to undo.
  if (!InsidePrivateNamespaces(reason)) GTEST_SKIP() << reason;

  // A fresh network and UTS namespace per case: no interface or name of another case remains.
  ASSERT_EQ(unshare(CLONE_NEWNET | CLONE_NEWUTS), 0) << std::strerror(errno);

  char templ[] = "/tmp/raz-hostinfo-XXXXXX";
  ASSERT_NE(mkdtemp(templ), nullptr) << std::strerror(errno);
  scratch_ = templ;
  // The tmpfs holds the overlay's upper and work directories, which must be on one filesystem. It
  // also keeps everything the cases write out of the host's /tmp.
  ASSERT_EQ(mount("tmpfs", scratch_.c_str(), "tmpfs", 0, "mode=0755"), 0) << std::strerror(errno);
  for (const char* sub : {"/upper", "/work", "/bin", "/calls", "/out"}) {
    ASSERT_EQ(mkdir((scratch_ + sub).c_str(), 0755), 0) << std::strerror(errno);
  }
  const std::string options =
      "lowerdir=/etc,upperdir=" + scratch_ + "/upper,workdir=" + scratch_ + "/work";
  ASSERT_EQ(mount("overlay", "/etc", "overlay", 0, options.c_str()), 0) << std::strerror(errno);
  mounted_etc_ = true;

  // Removal in the overlay only hides the files: the host's /etc is the read-only lower layer.
  std::vector<std::string> hidden;
  {
    DIR* dir = opendir("/etc");
    ASSERT_NE(dir, nullptr);
    // Names are collected first and removed only after closedir, so the directory is not changed
    // while it is being read. The -release test catches every file with that suffix.
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.find("-release") != std::string::npos || name == "issue" ||
          name == "h3c_cas_cvk-version") {
        hidden.push_back("/etc/" + name);
      }
    }
    closedir(dir);
  }
  for (const std::string& path : hidden) {
    ASSERT_EQ(remove(path.c_str()), 0) << path << ": " << std::strerror(errno);
  }

  const char* path = getenv("PATH");
  // saved_path_ keeps PATH without the scratch directory, so FindInPath later finds the real
  // commands and not the fakes.
  saved_path_ = path != nullptr ? path : "/usr/sbin:/usr/bin:/sbin:/bin";
  path_changed_ = true;
  ASSERT_EQ(setenv("PATH", (scratch_ + "/bin:" + saved_path_).c_str(), 1), 0);

  // A new network namespace starts with loopback down.
  ASSERT_NO_FATAL_FAILURE(Ip("link set lo up"));
}

void IsolatedHost::TearDown() {
  if (path_changed_) setenv("PATH", saved_path_.c_str(), 1);
  // The overlay is detached before the tmpfs that holds its upper and work directories.
  if (mounted_etc_) umount2("/etc", MNT_DETACH);
  if (!scratch_.empty()) {
    umount2(scratch_.c_str(), MNT_DETACH);
    rmdir(scratch_.c_str());
  }
}

void IsolatedHost::Run(const std::string& command) {
  // std::system returns the shell's wait status, which is 0 only for a normal exit with code 0.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

void IsolatedHost::Ip(const std::string& arguments) {
  // The path is resolved once per process. The bare name falls back to the shell's PATH lookup.
  static const std::string ip = [] {
    for (const char* candidate : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}) {
      if (access(candidate, X_OK) == 0) return std::string(candidate);
    }
    return std::string("ip");
  }();
  Run(ip + " " + arguments);
}

void IsolatedHost::AddVeth(const std::string& name, const std::string& mac, const std::string& peer,
                           const std::string& peer_mac) {
  ASSERT_NO_FATAL_FAILURE(Ip("link add " + name + " address " + mac + " type veth peer name " +
                             peer + " address " + peer_mac));
  ASSERT_NO_FATAL_FAILURE(Ip("link set " + name + " up"));
  ASSERT_NO_FATAL_FAILURE(Ip("link set " + peer + " up"));
}

void IsolatedHost::AddAddress(const std::string& device, const std::string& cidr,
                              const std::string& label) {
  // The label is appended only when given. A failing command records a fatal failure inside Run,
  // and callers catch it with ASSERT_NO_FATAL_FAILURE.
  Ip("addr add " + cidr + " dev " + device + (label.empty() ? "" : " label " + label));
}

void IsolatedHost::WriteEtcFile(const std::string& name, const std::string& text) {
  std::ofstream file("/etc/" + name, std::ios::binary | std::ios::trunc);
  file << text;
  ASSERT_TRUE(file.flush()) << "/etc/" << name;
}

void IsolatedHost::WriteScript(const std::string& name, const std::string& body) {
  const std::string path = scratch_ + "/bin/" + name;
  {
    std::ofstream script(path, std::ios::trunc);
    script << "#!/bin/sh\n"
           << "echo \"$*\" >> " << Quote(scratch_ + "/calls/" + name) << "\n"
           << body;
    ASSERT_TRUE(script.flush()) << path;
  }
  // The block above has already closed the stream, so the script is complete on disk before it
  // becomes executable.
  ASSERT_EQ(chmod(path.c_str(), 0755), 0);
}

void IsolatedHost::AddFakeCommand(const std::string& name, const std::string& output) {
  // cat is looked up in the saved PATH, so a fake command named cat can never serve itself.
  const std::string cat = FindInPath(saved_path_, "cat");
  ASSERT_FALSE(cat.empty());
  const std::string data = scratch_ + "/out/" + name;
  std::ofstream(data, std::ios::binary | std::ios::trunc) << output;
  WriteScript(name,
              output.empty() ? "exit 127\n" : "exec " + Quote(cat) + " " + Quote(data) + "\n");
}

void IsolatedHost::AddRecordingCommand(const std::string& name) {
  const std::string real = FindInPath(saved_path_, name);
  ASSERT_FALSE(real.empty()) << name;
  WriteScript(name, "exec " + Quote(real) + " \"$@\"\n");
}

int IsolatedHost::CallCount(const std::string& name) const {
  std::ifstream calls(scratch_ + "/calls/" + name);
  int count = 0;
  // A command that never ran has no calls file, so the count stays 0.
  for (std::string line; std::getline(calls, line);) ++count;
  return count;
}
