#include "component/cas_log_impl.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/filesystem.hpp>
#include <boost/log/attributes/constant.hpp>
#include <boost/log/attributes/value_extraction.hpp>
#include <boost/log/core.hpp>
#include <boost/log/sinks/basic_sink_backend.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/sinks/text_file_backend.hpp>
#include <boost/log/sinks/unlocked_frontend.hpp>
#include <boost/log/sources/record_ostream.hpp>
#include <boost/log/sources/severity_logger.hpp>
#include <boost/log/utility/setup/common_attributes.hpp>
#include <boost/make_shared.hpp>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <list>
#include <locale>
#include <mutex>
#include <new>
#include <utility>

#include "component/message_format.h"
#include "support/paths.h"
#include "support/unique_handles.h"

namespace fs = boost::filesystem;
namespace logging = boost::log;
namespace sinks = boost::log::sinks;
namespace keywords = boost::log::keywords;

using FileSink = sinks::synchronous_sink<sinks::text_file_backend>;

class CASLogImpl::Sink {
 public:
  explicit Sink(boost::shared_ptr<FileSink> frontend) : frontend(std::move(frontend)) {}
  boost::shared_ptr<FileSink> frontend;
};

namespace {

constexpr mode_t kLogFileMode = 0644;
constexpr const char kSinkLocale[] = "en_US.UTF-8";
constexpr const char* kLevelNames[] = {"error", "warning", "trace", "debug", "diagnose"};

// Keeps the total size of the log files it counts in one directory at or below a limit by
// deleting the oldest ones when a full file is handed over. The log is always written under
// the same name in that directory, so the file deleted is the log itself and the next line
// starts it afresh: the log is emptied each time it fills up to about the limit.
//
// Boost.Log 1.74's own collector exempts a file that sits in its target directory from
// deletion, so with it the log would grow without bound; hence this collector.
class LogFileCollector : public sinks::file::collector {
 public:
  LogFileCollector(fs::path directory, uintmax_t max_size)
      : directory_(std::move(directory)), max_size_(max_size) {
    // Made here, before the sink opens the file, with 0755: the daemon runs with umask 0, and a
    // world-writable log directory would let anyone swap the log for a link that root then
    // appends to and makes world-readable.
    CreateDirectories(directory_.string(), 0755);
  }

  void store_file(fs::path const& path) override {
    boost::system::error_code ec;
    uintmax_t size = fs::file_size(path, ec);
    if (ec) size = 0;
    std::lock_guard<std::mutex> lock(mutex_);
    while (!files_.empty() && total_ + size > max_size_) {
      fs::remove(files_.front().path, ec);
      total_ -= files_.front().size;
      files_.pop_front();
    }
    files_.push_back({path, size});
    total_ += size;
  }

  // Counts an existing file of exactly the log's name, so that the first hand-over already
  // sees the content written before this process started.
  uintmax_t scan_for_files(sinks::file::scan_method method, fs::path const& pattern,
                           unsigned int* counter) override {
    if (counter != nullptr) *counter = 0;
    if (method == sinks::file::no_scan || pattern.filename().empty()) return 0;
    const fs::path candidate = directory_ / pattern.filename();
    boost::system::error_code ec;
    if (!fs::is_regular_file(candidate, ec)) return 0;
    const uintmax_t size = fs::file_size(candidate, ec);
    if (ec) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    files_.push_back({candidate, size});
    total_ += size;
    return 1;
  }

 private:
  struct CountedFile {
    fs::path path;
    uintmax_t size;
  };

  const fs::path directory_;
  const uintmax_t max_size_;
  std::mutex mutex_;
  std::list<CountedFile> files_;
  uintmax_t total_ = 0;
};

// "%Y-%m-%d %H:%M:%S.%f": always 26 characters.
void FormatTimeStamp(const boost::posix_time::ptime& time, char (&out)[64]) {
  if (time.is_special()) {
    out[0] = '\0';
    return;
  }
  const auto date = time.date();
  const auto day_time = time.time_of_day();
  const long long micros = static_cast<long long>(day_time.fractional_seconds()) * 1000000 /
                           boost::posix_time::time_duration::ticks_per_second();
  std::snprintf(out, sizeof(out), "%04d-%02d-%02d %02d:%02d:%02d.%06lld",
                static_cast<int>(date.year()), static_cast<int>(date.month()),
                static_cast<int>(date.day()), static_cast<int>(day_time.hours()),
                static_cast<int>(day_time.minutes()), static_cast<int>(day_time.seconds()), micros);
}

// "<time stamp> [<level>] <message>"; the sink adds the newline. Numbers are formatted here
// rather than through the stream, so the sink's locale cannot group their digits.
void FormatLine(const logging::record_view& record, logging::formatting_ostream& out,
                int32_t level_without_severity) {
  char stamp[64] = "";
  if (auto time = logging::extract<boost::posix_time::ptime>("TimeStamp", record)) {
    FormatTimeStamp(*time, stamp);
  }
  int32_t level = level_without_severity;
  if (auto severity = logging::extract<_ASLogLevel>("Severity", record)) level = *severity;
  char number[16];
  const char* level_text = number;
  if (level >= AS_LOG_ERROR && level <= AS_LOG_DIAGNOSE) {
    level_text = kLevelNames[level];
  } else {
    std::snprintf(number, sizeof(number), "%d", static_cast<int>(level));
  }
  out << stamp << " [" << level_text << "] ";
  if (auto message = logging::extract<std::string>("Message", record)) out << *message;
}

// An existing file of the rotation size or more (or of unknown size) is deleted, not kept.
void RemoveOversizedFile(const fs::path& path, uint64_t capacity) {
  boost::system::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (!fs::exists(status) || fs::is_directory(status)) return;
  const uintmax_t size = fs::file_size(path, ec);
  if (ec || size >= capacity) fs::remove(path, ec);
}

// Boost.Log prints records to the console whenever its core has no sink at all, for example
// once the last logger has been closed. A sink that accepts nothing keeps that from happening.
class DiscardBackend : public sinks::basic_sink_backend<sinks::concurrent_feeding> {
 public:
  void consume(const logging::record_view&) {}
};

void KeepConsoleSilent() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto sink = boost::make_shared<sinks::unlocked_sink<DiscardBackend>>();
    sink->set_filter([](const logging::attribute_value_set&) { return false; });
    logging::core::get()->add_sink(sink);
  });
}

std::locale SinkLocale() {
  try {
    return std::locale(kSinkLocale);
  } catch (const std::exception&) {
    return std::locale();
  }
}

}  // namespace

CASLogImpl::~CASLogImpl() = default;

int64_t CASLogImpl::AddRef() { return refs_.fetch_add(1); }

int64_t CASLogImpl::Release() {
  const int64_t before = refs_.fetch_sub(1);
  if (before == 0) delete this;
  return before;
}

void CASLogImpl::SetLogFile(const char* path) {
  if (path == nullptr || path[0] == '\0') return;
  try {
    file_path_ = path;
  } catch (...) {
    // The previous path stays.
  }
}

void CASLogImpl::SetLogLevel(unsigned int level) {
  if (level > static_cast<unsigned int>(AS_LOG_DIAGNOSE)) return;
  threshold_ = static_cast<int32_t>(level);
}

void CASLogImpl::SetRotationSize(unsigned long size) {
  rotation_size_ = std::min<uint64_t>(size, kMaxLogRotationSize);
}

bool CASLogImpl::Open() {
  if (file_path_.empty()) return false;
  try {
    int flag = 1;
    auto_flush_ = store_.GetInt(kLogAttrAutoFlush, &flag) == AS_OK ? flag : 1;

    // A tag from an earlier Open does not survive.
    filter_tag_.clear();
    int tag_size = 0;
    if (store_.GetString(kLogAttrFilterTag, nullptr, &tag_size) == AS_S_MOREDATA && tag_size > 0) {
      std::string tag(static_cast<size_t>(tag_size), '\0');
      if (store_.GetString(kLogAttrFilterTag, &tag[0], &tag_size) == AS_OK) {
        filter_tag_ = tag.c_str();
      }
    }

    const uint64_t capacity = std::min(rotation_size_, kMaxLogRotationSize);
    const fs::path path(file_path_);
    RemoveOversizedFile(path, capacity);

    // Appends under one fixed name; a line that would reach `capacity` first hands the file to
    // the collector. Every line ends with exactly one added newline, as written by the message.
    // No hand-over at sink destruction: that could delete the log at process exit.
    auto backend = boost::make_shared<sinks::text_file_backend>(
        keywords::file_name = path, keywords::open_mode = std::ios_base::out | std::ios_base::app,
        keywords::rotation_size = capacity, keywords::auto_newline_mode = sinks::always_insert,
        keywords::enable_final_rotation = false);
    backend->set_file_collector(boost::make_shared<LogFileCollector>(
        path.has_parent_path() ? path.parent_path() : fs::path("."), capacity));
    backend->scan_for_files(sinks::file::scan_matching, false);
    // The daemon runs with umask 0: a log file started afresh gets the same mode as the first.
    const std::string file_path = file_path_;
    backend->set_open_handler(
        [file_path](std::ostream&) { ::chmod(file_path.c_str(), kLogFileMode); });
    backend->auto_flush(auto_flush_ != 0);

    auto frontend = boost::make_shared<FileSink>(backend);
    const int32_t level_without_severity = threshold_;
    frontend->set_formatter([level_without_severity](const logging::record_view& record,
                                                     logging::formatting_ostream& out) {
      FormatLine(record, out, level_without_severity);
    });
    frontend->imbue(SinkLocale());
    if (!filter_tag_.empty()) {
      const std::string tag = filter_tag_;
      frontend->set_filter([tag](const logging::attribute_value_set& values) {
        auto value = logging::extract<std::string>("Tag", values);
        return value && *value == tag;
      });
    }
    auto sink = std::make_shared<Sink>(frontend);

    // Reopening replaces this logger's sink instead of writing every line twice.
    if (sink_) logging::core::get()->remove_sink(sink_->frontend);
    sink_ = std::move(sink);

    {
      boost::system::error_code ec;
      if (!fs::exists(path, ec)) {
        UniqueFd created(::open(file_path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, kLogFileMode));
      }
    }
    ::chmod(file_path_.c_str(), kLogFileMode);

    logging::add_common_attributes();
    KeepConsoleSilent();
    logging::core::get()->add_sink(frontend);
    return true;
  } catch (...) {
    // The sink could not be built (no memory): nothing can be written.
    return false;
  }
}

void CASLogImpl::Emit(int level, const char* text, size_t length) {
  try {
    logging::sources::severity_logger<_ASLogLevel> source;
    if (!filter_tag_.empty()) {
      source.add_attribute("Tag", logging::attributes::constant<std::string>(filter_tag_));
    }
    logging::record record =
        source.open_record(keywords::severity = static_cast<_ASLogLevel>(level));
    if (record) {
      logging::record_ostream stream(record);
      stream.write(text, static_cast<std::streamsize>(length));
      stream.flush();
      source.push_record(boost::move(record));
    }
  } catch (...) {
    // A line that cannot be written (file not writable, no memory) is lost silently.
  }
}

bool CASLogImpl::Log(int level, const char* format, ...) {
  if (!sink_ || level == AS_LOG_NONE || format == nullptr || level > threshold_) return false;
  va_list args;
  va_start(args, format);
  size_t length = 0;
  MessageBuffer text = FormatMessageText(format, args, &length);
  va_end(args);
  if (!text) return false;
  Emit(level, text.get(), length);
  return true;
}

bool CASLogImpl::LogW(int level, const wchar_t* format, ...) {
  if (!sink_ || level == AS_LOG_NONE || format == nullptr || level > threshold_) return false;
  // A wide memory stream measures and formats in one pass, with no length limit.
  wchar_t* wide = nullptr;
  size_t wide_length = 0;
  int written = -1;
  {
    UniqueFile stream(open_wmemstream(&wide, &wide_length));
    if (!stream) return false;
    va_list args;
    va_start(args, format);
    written = std::vfwprintf(stream.get(), format, args);
    va_end(args);
  }
  std::unique_ptr<wchar_t, FreeDeleter> owned(wide);
  if (written < 0 || wide == nullptr) return false;
  // One byte per character: ASCII passes unchanged, anything wider becomes '?'.
  MessageBuffer narrow(static_cast<char*>(std::calloc(wide_length + 1, 1)));
  if (!narrow) return false;
  for (size_t i = 0; i < wide_length; ++i) {
    const wchar_t c = wide[i];
    narrow.get()[i] = (c >= 0 && c <= 0x7F) ? static_cast<char>(c) : '?';
  }
  Emit(level, narrow.get(), wide_length);
  return true;
}

void CASLogImpl::Close() {
  if (!sink_) return;
  try {
    logging::core::get()->remove_sink(sink_->frontend);
  } catch (...) {
  }
}
