// The component interfaces shared with the closed framework libraries. The order of the
// virtual operations, the two-base layout of IASBundle and every argument type are a binary
// interface: the libraries call these objects through their virtual tables. Do not reorder,
// add or remove anything here.
#pragma once

#include <cstdint>

#include "component/as_code.h"

class IASUnknown {
 public:
  // No caller in this system uses it; both implementations answer AS_E_NOTIMPL.
  virtual ASCODE QueryInterface(const char* iid, void** object) = 0;
  // Both return the reference count from before the call.
  virtual int64_t AddRef() = 0;
  virtual int64_t Release() = 0;
  // No virtual destructor here: this table holds exactly the three operations above.
 protected:
  ~IASUnknown() = default;
};

class IASBundleBase {
 public:
  virtual void Clear() = 0;
  virtual void CopyTo(IASBundleBase* target) = 0;
  virtual ASCODE SetInt(const char* name, int value) = 0;
  virtual ASCODE SetString(const char* name, const char* value) = 0;
  virtual ASCODE SetWString(const char* name, const wchar_t* value) = 0;
  virtual ASCODE SetBinary(const char* name, const void* data, int size) = 0;
  virtual ASCODE GetInt(const char* name, int* value) = 0;
  virtual ASCODE GetBinary(const char* name, void* buffer, int* size) = 0;
  virtual ASCODE GetString(const char* name, char* buffer, int* size) = 0;
  virtual ASCODE GetWString(const char* name, wchar_t* buffer, int* size) = 0;
  virtual ASCODE GetNames(char* buffer, int* size) = 0;
  virtual ASCODE GetType(const char* name, int64_t* type) = 0;

 protected:
  ~IASBundleBase() = default;
};

// First base IASBundleBase (shares the object's start), second base IASUnknown (directly
// behind the first table pointer). The primary table is the twelve operations above followed
// by the virtual destructor.
class IASBundle : public IASBundleBase, public IASUnknown {
 public:
  virtual ~IASBundle() = default;
};
