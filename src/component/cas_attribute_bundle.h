// The twelve attribute operations of a bundle, served from the store it embeds, and the
// QueryInterface that no caller uses. The plain bundle and the logger derive from it with their
// own interface and add their own reference-count rule.
#pragma once

#include <cstdint>

#include "component/as_interfaces.h"
#include "component/cas_attribute_store.h"

template <class Interface>
class CASAttributeBundle : public Interface {
 public:
  // IASBundleBase
  void Clear() override { store_.Clear(); }
  void CopyTo(IASBundleBase* target) override { CopyBundleAttributes(this, target); }
  ASCODE SetInt(const char* name, int value) override { return store_.SetInt(name, value); }
  ASCODE SetString(const char* name, const char* value) override {
    return store_.SetString(name, value);
  }
  ASCODE SetWString(const char* name, const wchar_t* value) override {
    return store_.SetWString(name, value);
  }
  ASCODE SetBinary(const char* name, const void* data, int size) override {
    return store_.SetBinary(name, data, size);
  }
  ASCODE GetInt(const char* name, int* value) override { return store_.GetInt(name, value); }
  ASCODE GetBinary(const char* name, void* buffer, int* size) override {
    return store_.GetBinary(name, buffer, size);
  }
  ASCODE GetString(const char* name, char* buffer, int* size) override {
    return store_.GetString(name, buffer, size);
  }
  ASCODE GetWString(const char* name, wchar_t* buffer, int* size) override {
    return store_.GetWString(name, buffer, size);
  }
  ASCODE GetNames(char* buffer, int* size) override { return store_.GetNames(buffer, size); }
  ASCODE GetType(const char* name, int64_t* type) override { return store_.GetType(name, type); }

  // IASUnknown
  ASCODE QueryInterface(const char*, void**) override { return AS_E_NOTIMPL; }

 protected:
  CASAttributeStore store_;
};
