// Lines per second through CASLogImpl::Log (auto-flush on, the launcher's setting) against a
// loop that formats the same line itself and writes it with one write(2) per line. Prints both
// rates and their ratio. Usage: log_bench [lines]
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "component/cas_log_impl.h"
#include "support/unique_handles.h"

namespace {

constexpr const char kMessageFormat[] = "benchmark line %d of %s with some typical text";

// The steady clock does not jump when the wall clock is set, so the elapsed time stays sound.
double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Returns the seconds taken by the Log calls, or 0 when Open fails, which main treats as a failed
// run. The DIAGNOSE threshold lets every TRACE line through; Close falls outside the timing.
double RunLogService(const std::string& path, int lines) {
  CASLogImpl logger;
  logger.SetLogFile(path.c_str());
  logger.SetLogLevel(AS_LOG_DIAGNOSE);
  if (!logger.Open()) return 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < lines; ++i) logger.Log(AS_LOG_TRACE, kMessageFormat, i, "the launcher");
  const double seconds = SecondsSince(start);
  logger.Close();
  return seconds;
}

// Builds the same shape of line as the logger: local time, microseconds, level name, message and
// newline, with one unbuffered write per line. Returns 0 on a failed open or a short write.
double RunRawWrites(const std::string& path, int lines) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  if (!fd) return 0;
  char line[512];
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < lines; ++i) {
    struct timeval now;
    gettimeofday(&now, nullptr);
    struct tm local;
    localtime_r(&now.tv_sec, &local);
    // The stamp is 19 characters, e.g. "2024-04-01 01:01:07".
    int n = static_cast<int>(std::strftime(line, sizeof(line), "%Y-%m-%d %H:%M:%S", &local));
    n += std::snprintf(line + n, sizeof(line) - n, ".%06ld [trace] ",
                       static_cast<long>(now.tv_usec));
    n += std::snprintf(line + n, sizeof(line) - n, kMessageFormat, i, "the launcher");
    // Each line stays near a hundred bytes, well inside the 512-byte buffer, so the newline always
    // fits.
    line[n++] = '\n';
    if (::write(fd.get(), line, static_cast<size_t>(n)) != n) return 0;
  }
  return SecondsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
  // A non-numeric argument gives 0, which the check below rejects.
  const int lines = argc > 1 ? std::atoi(argv[1]) : 200000;
  char dir_template[] = "/tmp/raz_log_bench_XXXXXX";
  if (lines <= 0 || mkdtemp(dir_template) == nullptr) return 1;
  const std::string dir = dir_template;

  const double log_seconds = RunLogService(dir + "/service.log", lines);
  const double raw_seconds = RunRawWrites(dir + "/raw.log", lines);
  boost::system::error_code ignored;
  // The directory is removed before the results are checked, so a failed run leaves no files
  // behind.
  boost::filesystem::remove_all(dir, ignored);
  if (log_seconds <= 0 || raw_seconds <= 0) {
    std::fprintf(stderr, "log_bench: a run failed\n");
    return 1;
  }

  const double log_rate = lines / log_seconds;
  const double raw_rate = lines / raw_seconds;
  std::printf("lines: %d\n", lines);
  std::printf("CASLogImpl::Log, auto-flush: %12.0f lines/s\n", log_rate);
  std::printf("format + write(2) per line:  %12.0f lines/s\n", raw_rate);
  // A ratio above 1 means the plain write loop is faster than Log.
  std::printf("ratio raw / Log:             %12.2f\n", raw_rate / log_rate);
  return 0;
}
