// What the launcher passes to, and expects from, the two outside libraries in Frameworks/:
// the framework library ascore.so and the operator library asoperator.so. The entry points are
// looked up by name with dlsym, so they have C linkage. Every class here crosses into those
// libraries through its virtual table: the order of the operations is a binary interface and
// must not change.
#pragma once

#include "component/as_code.h"
#include "component/as_interfaces.h"

// Library files, relative to the install directory.
inline constexpr char kFrameworkLibraryPath[] = "/Frameworks/ascore.so";
inline constexpr char kOperatorLibraryPath[] = "/Frameworks/asoperator.so";

// Entry point names.
inline constexpr char kCreateFrameworkSymbol[] = "CreateASFramework";
inline constexpr char kCreateOperatorSymbol[] = "CreateASOperator";

// Process types handed to CreateASFramework.
inline constexpr char kProcessTypeServer[] = "as.core.processtype.std_srv";
inline constexpr char kProcessTypeUninstall[] = "as.core.processtype.uninstall";

// Service names for IASFramework::QueryService.
inline constexpr char kReporterServiceName[] = "as.svc.reporter";

// String attribute of the bundle handed to CreateASOperator: the launcher executable's path.
inline constexpr char kOperatorOwnerPathAttr[] = "as.oper.attr.ownerpath";

// Attributes of a report bundle handed to IASReporter::ReportLog.
inline constexpr char kReportApiAttr[] = "as.report.attr.api";                   // string
inline constexpr char kReportTypeAttr[] = "as.report.attr.type";                 // string
inline constexpr char kReportContentAttr[] = "as.report.attr.content";           // binary
inline constexpr char kReportSynchronousAttr[] = "as.report.attr.synchronous";   // integer
inline constexpr char kReportSyncTimeoutAttr[] = "as.report.attr.sync_timeout";  // integer

// The operator object. It is a bundle, so its IASUnknown part sits where an IASBundle has it
// and the launcher reaches AddRef through it. The launcher takes one reference and never
// releases it.
class IASOperator : public IASBundle {};

// The framework object that CreateASFramework returns. After it has been created the
// framework runs on threads of its own; it is never released and never told to stop.
class IASFramework : public IASUnknown {
 public:
  // Looks a service up by name. On AS_OK `*service` holds the service object; for
  // "as.svc.reporter" that is an IASReporter*. The launcher uses the service only when the
  // result is AS_OK and `*service` is non-null.
  virtual ASCODE QueryService(const char* name, void** service) = 0;

 protected:
  ~IASFramework() = default;
};

// The reporter service: sends one report, described by a bundle with the kReport* attributes,
// to the management server. The caller holds two references on the bundle before the call and
// releases one after it; the reporter may release the other one. `oper` may be null.
class IASReporter : public IASUnknown {
 public:
  virtual ASCODE ReportLog(IASOperator* oper, IASBundle* report) = 0;

 protected:
  ~IASReporter() = default;
};

extern "C" {

// Exported by ascore.so. Returns the framework object for `process_type` (one of the
// kProcessType* texts), or null on failure.
IASFramework* CreateASFramework(const char* process_type);

// Exported by asoperator.so. `params` carries kOperatorOwnerPathAttr; the operator takes a
// reference of its own when it keeps it. Returns the operator object or null.
IASOperator* CreateASOperator(IASFramework* framework, IASBundle* params);

}  // extern "C"

// Types of the entry points as found by dlsym.
using CreateASFrameworkFunc = IASFramework* (*)(const char* process_type);
using CreateASOperatorFunc = IASOperator* (*)(IASFramework* framework, IASBundle* params);
