// Stand-in for the operator library asoperator.so. It records the owner path it reads from
// its parameter bundle; operator=null in stub_settings.conf makes it return null.
#include <atomic>
#include <cstdint>
#include <string>

#include "component/as_code.h"
#include "component/as_interfaces.h"
#include "host/framework_contract.h"
#include "stub_common.h"

namespace {

// An operator is a bundle to the launcher; the stub keeps no attributes of its own.
class StubOperator final : public IASOperator {
 public:
  void Clear() override {}
  void CopyTo(IASBundleBase*) override {}
  ASCODE SetInt(const char*, int) override { return AS_E_NOTIMPL; }
  ASCODE SetString(const char*, const char*) override { return AS_E_NOTIMPL; }
  ASCODE SetWString(const char*, const wchar_t*) override { return AS_E_NOTIMPL; }
  ASCODE SetBinary(const char*, const void*, int) override { return AS_E_NOTIMPL; }
  ASCODE GetInt(const char*, int*) override { return AS_E_NOTIMPL; }
  ASCODE GetBinary(const char*, void*, int*) override { return AS_E_NOTIMPL; }
  ASCODE GetString(const char*, char*, int*) override { return AS_E_NOTIMPL; }
  ASCODE GetWString(const char*, wchar_t*, int*) override { return AS_E_NOTIMPL; }
  ASCODE GetNames(char*, int*) override { return AS_E_NOTIMPL; }
  ASCODE GetType(const char*, int64_t*) override { return AS_E_NOTIMPL; }
  ASCODE QueryInterface(const char*, void**) override { return AS_E_NOTIMPL; }
  int64_t AddRef() override { return count_.fetch_add(1); }
  // Lives in static storage: never deleted.
  int64_t Release() override { return count_.fetch_sub(1); }

 private:
  std::atomic<int64_t> count_{0};
};

[[maybe_unused]] StubOperator g_operator;

}  // namespace

#ifndef STUB_WITHOUT_ENTRY
extern "C" __attribute__((visibility("default"))) IASOperator* CreateASOperator(
    IASFramework* framework, IASBundle* params) {
  if (params == nullptr) {
    Record("operator params=<null>");
    return nullptr;
  }
  Record("operator ownerpath=" + ReadStringAttr(params, kOperatorOwnerPathAttr) + " framework=" +
         (framework != nullptr ? "set" : "null") + " bundle_refs=" + CountReferences(params));
  if (Setting("operator", "ok") == "null") return nullptr;
  return &g_operator;
}
#endif
