// The typed attribute store behind every bundle: a mutex-guarded map from attribute name to a
// value of kind integer, string, binary or wide string, with the size protocol of IASBundleBase.
// Operations never throw; allocation happens before the lock is taken, and the lock is never
// held across a call into another bundle.
#pragma once

#include <boost/thread/mutex.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "component/as_code.h"
#include "component/as_interfaces.h"

// One stored attribute: its kind, its recorded size in bytes and the owned copy of its bytes.
struct ASAttributeValue {
  int32_t type = AS_ATTR_INT;
  int32_t size = 0;
  std::unique_ptr<unsigned char[]> data;
};

class CASAttributeStore {
 public:
  CASAttributeStore() = default;
  CASAttributeStore(const CASAttributeStore&) = delete;
  CASAttributeStore& operator=(const CASAttributeStore&) = delete;

  void Clear();
  ASCODE SetInt(const char* name, int value);
  ASCODE SetString(const char* name, const char* value);
  ASCODE SetWString(const char* name, const wchar_t* value);
  ASCODE SetBinary(const char* name, const void* data, int size);
  ASCODE GetInt(const char* name, int* value);
  ASCODE GetBinary(const char* name, void* buffer, int* size);
  ASCODE GetString(const char* name, char* buffer, int* size);
  ASCODE GetWString(const char* name, wchar_t* buffer, int* size);
  ASCODE GetNames(char* buffer, int* size);
  ASCODE GetType(const char* name, int64_t* type);

 private:
  ASCODE Set(const char* name, int32_t type, const void* bytes, size_t size);
  ASCODE GetSized(const char* name, int32_t type, void* buffer, int* size);

  boost::mutex mutex_;
  std::map<std::string, ASAttributeValue> values_;
};

// Copies every attribute of `source` into `target` through their bundle operations. `source` is
// locked only for each single read, so copying into itself, or between two bundles in opposite
// directions at once, cannot deadlock. Attributes that fail to read are skipped; the target's
// results are ignored.
void CopyBundleAttributes(IASBundleBase* source, IASBundleBase* target);
