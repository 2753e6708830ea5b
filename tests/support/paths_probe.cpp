// Prints what the running executable learns about itself, after an optional change to its own
// file or root, for tests that need the process's executable to be a file they control.
//   paths_probe plain             print as is
//   paths_probe delete-self       delete the own executable file first
//   paths_probe cache-then-delete ask for the install directory, then delete the file
//   paths_probe retry             delete the file, ask, make the link's target resolvable
//   paths_probe chroot DIR        run DIR/razuzirovoruza again as /razuzirovoruza, chrooted to
//                                 DIR in a private mount namespace with /proc and the libraries
//   paths_probe chroot-noproc DIR chroot to DIR with no /proc at all
// Output: "install=...", "path=...", "dir=..." lines; exit 77 with "skip=..." when the host
// refuses a namespace or chroot.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "support/command_runner.h"
#include "support/paths.h"
#include "support/unique_handles.h"

namespace {

void Print(const char* key, const std::string& value) {
  std::printf("%s=%s\n", key, value.c_str());
}

void PrintAll() {
  Print("install", GetInstallDirectory());
  Print("path", GetExecutablePath());
  Print("dir", GetExecutableDirectory());
}

int Skip(const char* step) {
  std::printf("skip=%s: %s\n", step, std::strerror(errno));
  return 77;
}

std::string OwnFile() {
  char buffer[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// Makes `name` under `dir` what it is on the host: the same symbolic link, or a read-only bind
// of the directory. The dynamic loader and libraries are found through these after chroot.
bool MirrorHostEntry(const std::string& dir, const std::string& name) {
  const std::string host = "/" + name;
  const std::string inside = dir + "/" + name;
  struct stat st;
  if (::lstat(host.c_str(), &st) != 0) return true;
  if (S_ISLNK(st.st_mode)) {
    char target[4096] = {};
    const ssize_t n = ::readlink(host.c_str(), target, sizeof(target) - 1);
    return n > 0 && ::symlink(target, inside.c_str()) == 0;
  }
  if (::mkdir(inside.c_str(), 0755) != 0 && errno != EEXIST) return false;
  if (::mount(host.c_str(), inside.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) return false;
  return ::mount(nullptr, inside.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

// Moves into DIR as the root of a private mount namespace. With /proc, the program runs itself
// again from inside, so that the kernel names its executable relative to the new root.
int EnterRoot(const std::string& dir, bool with_proc) {
  if (::unshare(CLONE_NEWNS) != 0) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return Skip("unshare");
  }
  // Keep every mount below private to this namespace, before any is made.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return Skip("private");
  if (with_proc) {
    const std::string proc = dir + "/proc";
    if (::mkdir(proc.c_str(), 0755) != 0 && errno != EEXIST) return Skip("mkdir proc");
    if (::mount("/proc", proc.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
      return Skip("bind proc");
    }
    for (const char* name : {"usr", "lib", "lib64"}) {
      if (!MirrorHostEntry(dir, name)) return Skip(name);
    }
  }
  if (::chroot(dir.c_str()) != 0) return Skip("chroot");
  if (::chdir("/") != 0) return Skip("chdir");
  if (!with_proc) {
    PrintAll();
    // Leak checkers read /proc at exit, and there is none here.
    std::fflush(stdout);
    ::_exit(0);
  }
  std::fflush(stdout);
  char* const args[] = {const_cast<char*>("razuzirovoruza"), const_cast<char*>("plain"), nullptr};
  ::execv("/razuzirovoruza", args);
  return Skip("execv");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "plain";
  if (mode == "plain") {
    PrintAll();
  } else if (mode == "delete-self") {
    if (::unlink(OwnFile().c_str()) != 0) return Skip("unlink");
    PrintAll();
  } else if (mode == "cache-then-delete") {
    GetInstallDirectory();
    if (::unlink(OwnFile().c_str()) != 0) return Skip("unlink");
    PrintAll();
  } else if (mode == "retry") {
    const std::string own = OwnFile();
    if (::unlink(own.c_str()) != 0) return Skip("unlink");
    Print("before", GetInstallDirectory());
    // The link now reads "<own> (deleted)"; a file of that name makes it resolve again.
    UniqueFd marker(::open(OwnFile().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    if (!marker) return Skip("marker");
    Print("after", GetInstallDirectory());
  } else if ((mode == "chroot" || mode == "chroot-noproc") && argc > 2) {
    return EnterRoot(argv[2], mode == "chroot");
  } else {
    std::fprintf(stderr, "unknown mode\n");
    return 2;
  }
  return 0;
}
