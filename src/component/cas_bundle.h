// The plain attribute bundle handed to the framework libraries. Counting starts at 0: the
// creator calls AddRef right after `new` and Release when done; the Release that brings the
// count back to 0 deletes the bundle.
#pragma once

#include <atomic>
#include <cstdint>

#include "component/as_interfaces.h"
#include "component/cas_attribute_store.h"

class CASBundle : public IASBundle {
 public:
  CASBundle() = default;
  CASBundle(const CASBundle&) = delete;
  CASBundle& operator=(const CASBundle&) = delete;
  ~CASBundle() override = default;

  // IASBundleBase
  void Clear() override;
  void CopyTo(IASBundleBase* target) override;
  ASCODE SetInt(const char* name, int value) override;
  ASCODE SetString(const char* name, const char* value) override;
  ASCODE SetWString(const char* name, const wchar_t* value) override;
  ASCODE SetBinary(const char* name, const void* data, int size) override;
  ASCODE GetInt(const char* name, int* value) override;
  ASCODE GetBinary(const char* name, void* buffer, int* size) override;
  ASCODE GetString(const char* name, char* buffer, int* size) override;
  ASCODE GetWString(const char* name, wchar_t* buffer, int* size) override;
  ASCODE GetNames(char* buffer, int* size) override;
  ASCODE GetType(const char* name, int64_t* type) override;

  // IASUnknown
  ASCODE QueryInterface(const char* iid, void** object) override;
  int64_t AddRef() override;
  int64_t Release() override;

 private:
  CASAttributeStore store_;
  std::atomic<int64_t> refs_{0};
};
