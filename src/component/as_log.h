// The logger interface: an attribute bundle that also writes printf-style messages, with a
// local time stamp and a severity name, to one text file.
#pragma once

#include <cstdint>

#include "component/as_interfaces.h"

// Severity of a message; a lower value is more severe. AS_LOG_NONE is never written; any other
// value outside 0..4 is written with the level shown as its signed number.
enum _ASLogLevel : int32_t {
  AS_LOG_NONE = -1,
  AS_LOG_ERROR = 0,
  AS_LOG_WARNING = 1,
  AS_LOG_TRACE = 2,
  AS_LOG_DEBUG = 3,
  AS_LOG_DIAGNOSE = 4,
};

// Logger attributes read by Open: an integer (non-zero: flush after every line, the default)
// and a string (non-empty: the logger's lines carry this tag and its sink takes only them).
constexpr const char kLogAttrAutoFlush[] = "as.log.attr.auto_flush";
constexpr const char kLogAttrFilterTag[] = "as.log.attr.filter_tag";

// The operations follow those of IASBundle in the virtual table, in this order. Settings are
// made before Open, which reads them once.
class IASLog : public IASBundle {
 public:
  // Attaches the file sink. False only when no file path has been set.
  virtual bool Open() = 0;
  // A null or empty path is ignored.
  virtual void SetLogFile(const char* path) = 0;
  // Messages of a level above the threshold are dropped. A value above 4 is ignored.
  virtual void SetLogLevel(unsigned int level) = 0;
  // Size at which the file is emptied; capped at 100 MiB.
  virtual void SetRotationSize(unsigned long size) = 0;
  // False, writing nothing, before a successful Open, for AS_LOG_NONE, a null format, a level
  // above the threshold or a message that cannot be formatted; true otherwise, even when the
  // line could not reach the file.
  virtual bool Log(int level, const char* format, ...) __attribute__((format(printf, 3, 4))) = 0;
  virtual bool LogW(int level, const wchar_t* format, ...) = 0;
  // Detaches the sink: this logger's lines are no longer written.
  virtual void Close() = 0;
};
