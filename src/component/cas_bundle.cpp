#include "component/cas_bundle.h"

void CASBundle::Clear() { store_.Clear(); }

void CASBundle::CopyTo(IASBundleBase* target) { CopyBundleAttributes(this, target); }

ASCODE CASBundle::SetInt(const char* name, int value) { return store_.SetInt(name, value); }

ASCODE CASBundle::SetString(const char* name, const char* value) {
  return store_.SetString(name, value);
}

ASCODE CASBundle::SetWString(const char* name, const wchar_t* value) {
  return store_.SetWString(name, value);
}

ASCODE CASBundle::SetBinary(const char* name, const void* data, int size) {
  return store_.SetBinary(name, data, size);
}

ASCODE CASBundle::GetInt(const char* name, int* value) { return store_.GetInt(name, value); }

ASCODE CASBundle::GetBinary(const char* name, void* buffer, int* size) {
  return store_.GetBinary(name, buffer, size);
}

ASCODE CASBundle::GetString(const char* name, char* buffer, int* size) {
  return store_.GetString(name, buffer, size);
}

ASCODE CASBundle::GetWString(const char* name, wchar_t* buffer, int* size) {
  return store_.GetWString(name, buffer, size);
}

ASCODE CASBundle::GetNames(char* buffer, int* size) { return store_.GetNames(buffer, size); }

ASCODE CASBundle::GetType(const char* name, int64_t* type) { return store_.GetType(name, type); }

ASCODE CASBundle::QueryInterface(const char*, void**) { return AS_E_NOTIMPL; }

int64_t CASBundle::AddRef() { return refs_.fetch_add(1); }

int64_t CASBundle::Release() {
  const int64_t before = refs_.fetch_sub(1);
  if (before == 1) delete this;
  return before;
}
