// Small owners for C handles, so that no early return leaks a descriptor, stream or directory.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  // Takes the other's descriptor, leaving it at -1, and closes any descriptor this owner held
  // before.
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  explicit operator bool() const { return valid(); }
  // Gives up ownership without closing, so the caller must close the returned descriptor; the
  // owner is left at -1.
  int release() { return std::exchange(fd_, -1); }
  // Closes the held descriptor only when it is non-negative, then adopts fd. The default -1 just
  // empties the owner, as the destructor does.
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
// For streams opened with popen. pclose also waits for the command to end, which fclose would not
// do.
struct PipeCloser {
  void operator()(FILE* f) const {
    if (f) ::pclose(f);
  }
};
struct DirCloser {
  void operator()(DIR* d) const {
    if (d) ::closedir(d);
  }
};

#include <memory>
using UniqueFile = std::unique_ptr<FILE, FileCloser>;
using UniquePipe = std::unique_ptr<FILE, PipeCloser>;
using UniqueDir = std::unique_ptr<DIR, DirCloser>;
