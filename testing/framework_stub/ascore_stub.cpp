// Stand-in for the framework library ascore.so. It records what the launcher hands it and can
// be told through stub_settings.conf to fail in each way the launcher has to survive.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "component/as_code.h"
#include "component/as_interfaces.h"
#include "host/framework_contract.h"
#include "stub_common.h"

namespace {

// Objects of the stub live in static storage: the launcher never releases them.
class StubUnknown {
 public:
  int64_t AddRefCount() { return count_.fetch_add(1); }
  int64_t ReleaseCount() { return count_.fetch_sub(1); }

 private:
  std::atomic<int64_t> count_{0};
};

std::string Hex(const unsigned char* data, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 0xf];
  }
  return out;
}

std::string ReadBinaryAttr(IASBundle* bundle, const char* name) {
  int size = 0;
  if (bundle->GetBinary(name, nullptr, &size) != AS_S_MOREDATA || size <= 0) return "<absent>";
  std::string buffer(static_cast<size_t>(size), '\0');
  int got = size;
  if (bundle->GetBinary(name, &buffer[0], &got) != AS_OK || got != size) {
    return "<size-protocol-error>";
  }
  return Hex(reinterpret_cast<const unsigned char*>(buffer.data()), buffer.size());
}

std::string ReadIntAttr(IASBundle* bundle, const char* name) {
  int value = 0;
  if (bundle->GetInt(name, &value) != AS_OK) return "<absent>";
  return std::to_string(value);
}

class StubReporter final : public IASReporter {
 public:
  ASCODE QueryInterface(const char*, void**) override { return AS_E_NOTIMPL; }
  int64_t AddRef() override { return refs_.AddRefCount(); }
  int64_t Release() override { return refs_.ReleaseCount(); }

  // Records the report and releases the second reference the caller took for the reporter.
  ASCODE ReportLog(IASOperator* oper, IASBundle* report) override {
    if (report == nullptr) return AS_E_INVALIDARG;
    Record("report api=" + ReadStringAttr(report, kReportApiAttr) +
           " type=" + ReadStringAttr(report, kReportTypeAttr) +
           " content=" + ReadBinaryAttr(report, kReportContentAttr) +
           " synchronous=" + ReadIntAttr(report, kReportSynchronousAttr) +
           " sync_timeout=" + ReadIntAttr(report, kReportSyncTimeoutAttr) + " operator=" +
           (oper != nullptr ? "set" : "null") + " bundle_refs=" + CountReferences(report));
    report->Release();
    return std::strtoull(Setting("report_result", "0").c_str(), nullptr, 0);
  }

 private:
  StubUnknown refs_;
};

class StubFramework final : public IASFramework {
 public:
  ASCODE QueryInterface(const char*, void**) override { return AS_E_NOTIMPL; }
  int64_t AddRef() override { return refs_.AddRefCount(); }
  int64_t Release() override { return refs_.ReleaseCount(); }

  // reporter=missing answers AS_E_NOTFOUND, reporter=null answers AS_OK without an object.
  ASCODE QueryService(const char* name, void** service) override {
    if (name == nullptr || service == nullptr) return AS_E_INVALIDARG;
    Record(std::string("query_service name=") + name);
    const std::string mode = Setting("reporter", "ok");
    if (std::string(name) != kReporterServiceName || mode == "missing") {
      *service = nullptr;
      return AS_E_NOTFOUND;
    }
    *service = mode == "null" ? nullptr : static_cast<void*>(&reporter_);
    return AS_OK;
  }

 private:
  StubUnknown refs_;
  StubReporter reporter_;
};

[[maybe_unused]] StubFramework g_framework;

// The framework's own work thread. It blocks every signal so that the launcher's quit signals
// always reach the launcher's main thread.
[[maybe_unused]] void StartWorkThread() {
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  std::thread([] {
    for (;;) pause();
  }).detach();
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

#ifndef STUB_WITHOUT_ENTRY
// framework=ok (default) | null (return null) | exit (_exit(0) before returning).
extern "C" __attribute__((visibility("default"))) IASFramework* CreateASFramework(
    const char* process_type) {
  Record(std::string("process_type=") + OrNull(process_type));
  const std::string mode = Setting("framework", "ok");
  if (mode == "exit") _exit(0);
  if (mode == "null") return nullptr;
  StartWorkThread();
  return &g_framework;
}
#endif
