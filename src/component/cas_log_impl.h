// The log service: writes "<local time with microseconds> [<level>] <message>" lines to one
// file through a Boost.Log synchronous text-file sink. The file is emptied whenever it fills up
// to about the rotation size; a file already that large is deleted at Open. Lines from several
// threads never interleave.
//
// Reference counting differs from CASBundle: the owner deletes the logger directly, so balanced
// AddRef/Release pairs never delete it; only a Release beyond the AddRef calls does.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "component/as_log.h"
#include "component/cas_attribute_bundle.h"

constexpr uint64_t kMaxLogRotationSize = 104857600;  // 100 MiB

class CASLogImpl : public CASAttributeBundle<IASLog> {
 public:
  CASLogImpl() = default;
  CASLogImpl(const CASLogImpl&) = delete;
  CASLogImpl& operator=(const CASLogImpl&) = delete;
  // Releases this logger's sink reference. A sink still attached stays attached to the logging
  // core until the process ends; Close detaches it.
  ~CASLogImpl() override;

  // IASUnknown
  int64_t AddRef() override;
  int64_t Release() override;

  // IASLog
  bool Open() override;
  void SetLogFile(const char* path) override;
  void SetLogLevel(unsigned int level) override;
  void SetRotationSize(unsigned long size) override;
  bool Log(int level, const char* format, ...) override __attribute__((format(printf, 3, 4)));
  bool LogW(int level, const wchar_t* format, ...) override;
  void Close() override;

  int threshold() const { return threshold_; }
  const std::string& file_path() const { return file_path_; }
  uint64_t rotation_size() const { return rotation_size_; }

 private:
  class Sink;

  // Hands one fully formatted message to the logging core; never throws.
  void Emit(int level, const char* text, size_t length);

  int32_t threshold_ = AS_LOG_TRACE;
  std::atomic<int64_t> refs_{0};
  int32_t auto_flush_ = 1;
  std::string filter_tag_;
  std::string file_path_;
  uint64_t rotation_size_ = kMaxLogRotationSize;
  std::shared_ptr<Sink> sink_;
};
