/*
 * Exercises CASLogImpl against real files in a per-test temporary directory. Each test sets a
 * logger's file, level, rotation size or attributes, opens it and logs, then reads the file back
 * and splits every line with ParseLine into stamp, level and message. Every opened sink joins one
 * process-wide logging core, so loggers are made through the fixture, which closes them in
 * TearDown, and table-driven tests call CloseAll between cases. The checks cover level filtering,
 * line format, flushing, tag filtering, setter ranges, deletion and emptying at the rotation size,
 * file mode, threads, Close and wide-character narrowing.
 */
#include "component/cas_log_impl.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/filesystem.hpp>
#include <cctype>
#include <climits>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"

namespace {

// Result of ParseLine: stamped is true only when the line has the whole stamp-and-level shape;
// otherwise stamp and level stay empty and message holds the entire line.
struct ParsedLine {
  bool stamped = false;
  std::string stamp;
  std::string level;
  std::string message;
};

// "<26-character stamp> [<level>] <message>"; a line without that shape is a continuation.
ParsedLine ParseLine(const std::string& line) {
  // Each 'd' must be a digit and every other character must match exactly, so the mask fixes a
  // 26-character stamp with six fractional digits of seconds.
  static const char kMask[] = "dddd-dd-dd dd:dd:dd.dddddd";
  ParsedLine parsed;
  parsed.message = line;
  const size_t stamp_length = sizeof(kMask) - 1;
  // A line shorter than the stamp plus " [" (28 characters) cannot hold a level, so it is returned
  // as a continuation.
  if (line.size() < stamp_length + 2) return parsed;
  for (size_t i = 0; i < stamp_length; ++i) {
    // The cast to unsigned char keeps isdigit defined for bytes above 127.
    const bool digit = std::isdigit(static_cast<unsigned char>(line[i])) != 0;
    if (kMask[i] == 'd' ? !digit : line[i] != kMask[i]) return parsed;
  }
  if (line.compare(stamp_length, 2, " [") != 0) return parsed;
  // The search for "] " starts after " [", so the level is whatever text lies between them, and a
  // numeric level such as "-7" parses like "error".
  const size_t close = line.find("] ", stamp_length + 2);
  if (close == std::string::npos) return parsed;
  parsed.stamped = true;
  parsed.stamp = line.substr(0, stamp_length);
  // For "<stamp> [trace] x", close is 33, so the level is substr(28, 5) == "trace" and the message
  // starts at 35.
  parsed.level = line.substr(stamp_length + 2, close - stamp_length - 2);
  parsed.message = line.substr(close + 2);
  return parsed;
}

// Local time to the second in the same layout as the first 19 stamp characters, so the two compare
// correctly as plain strings.
std::string LocalNow() {
  char text[32];
  const std::time_t now = std::time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// Fixture owning every logger a test creates, with a fresh temporary directory in dir_.
class CASLogImplTest : public ::testing::Test {
 protected:
  // Loggers are closed and deleted at the end of each test: their sinks sit in the one
  // process-wide logging core and would otherwise also receive the next tests' lines.
  void TearDown() override {
    for (auto& logger : loggers_) logger->Close();
    loggers_.clear();
  }

  // The pointer stays valid until TearDown or CloseAll, which close and destroy every logger in
  // loggers_.
  CASLogImpl* NewLogger() {
    loggers_.push_back(std::make_unique<CASLogImpl>());
    return loggers_.back().get();
  }

  // Defaults open at the most verbose threshold the setters accept and the largest rotation size;
  // a failed Open is recorded as a test failure but the logger is still returned.
  CASLogImpl* OpenLogger(const std::string& path, unsigned int level = AS_LOG_DIAGNOSE,
                         unsigned long rotation = kMaxLogRotationSize) {
    CASLogImpl* logger = NewLogger();
    logger->SetLogFile(path.c_str());
    logger->SetLogLevel(level);
    logger->SetRotationSize(rotation);
    EXPECT_TRUE(logger->Open());
    return logger;
  }

  // Detaches every sink so a table case's lines do not also reach the next case's file.
  void CloseAll() { TearDown(); }

  TempDir dir_;
  std::vector<std::unique_ptr<CASLogImpl>> loggers_;
};

// A logger that never opened, or whose Open failed, refuses every line and creates no file.
TEST_F(CASLogImplTest, NothingIsWrittenWithoutSuccessfulOpen) {
  const std::string path = dir_ / "Log/x.log";
  CASLogImpl* never_opened = NewLogger();
  never_opened->SetLogFile(path.c_str());
  EXPECT_FALSE(never_opened->Log(AS_LOG_ERROR, "before open"));
  EXPECT_FALSE(never_opened->LogW(AS_LOG_ERROR, L"before open"));

  CASLogImpl* without_path = NewLogger();
  // No file was set, so Open fails.
  EXPECT_FALSE(without_path->Open());
  EXPECT_FALSE(without_path->Log(AS_LOG_ERROR, "after a failed open"));
  // -1 means the file was never created by either logger.
  EXPECT_EQ(FileSize(path), -1);
}

// Levels 0 to 4 print as error, warning, trace, debug and diagnose, -2 prints as its number, -1 is
// never written, and 5 lies above even the highest threshold accepted.
TEST_F(CASLogImplTest, ThresholdDecidesWhichLevelsAreWritten) {
  struct Case {
    int threshold;  // -1: the default
    std::vector<std::string> shown;
  } cases[] = {
      {-1, {"-2", "error", "warning", "trace"}},
      {2, {"-2", "error", "warning", "trace"}},
      {4, {"-2", "error", "warning", "trace", "debug", "diagnose"}},
      {0, {"-2", "error"}},
  };
  const int levels[] = {-2, -1, 0, 1, 2, 3, 4, 5};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("threshold " + std::to_string(c.threshold));
    const std::string path = dir_ / ("levels" + std::to_string(n++) + ".log");
    CASLogImpl* logger = NewLogger();
    logger->SetLogFile(path.c_str());
    // For -1 no level is set, so the default threshold of 2 applies.
    if (c.threshold >= 0) logger->SetLogLevel(static_cast<unsigned int>(c.threshold));
    ASSERT_TRUE(logger->Open());
    std::vector<std::string> expected_messages;
    for (int level : levels) {
      // A level is written when it is not -1 and at most the threshold; with threshold 0, levels
      // -2 and 0 pass, giving the shown levels "-2" and "error".
      const bool expected = level != -1 && level <= (c.threshold < 0 ? 2 : c.threshold);
      // Log's return value must tell whether the line was written.
      EXPECT_EQ(logger->Log(level, "level %d", level), expected) << level;
      if (expected) expected_messages.push_back("level " + std::to_string(level));
    }
    std::vector<std::string> shown;
    std::vector<std::string> messages;
    for (const std::string& line : ReadFileLines(path)) {
      ParsedLine parsed = ParseLine(line);
      ASSERT_TRUE(parsed.stamped) << line;
      shown.push_back(parsed.level);
      messages.push_back(parsed.message);
    }
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(messages, expected_messages);
    // Closes this case's logger so its sink does not also take the next case's lines.
    CloseAll();
  }
}

// Each message gets a stamp and a bracketed level; newlines inside a message leave unstamped
// continuation lines.
TEST_F(CASLogImplTest, LineHasStampLevelAndMessage) {
  const std::string path = dir_ / "format.log";
  CASLogImpl* logger = OpenLogger(path);
  // before and after bracket all four writes, so each stamp's seconds must fall between them.
  const std::string before = LocalNow();
  ASSERT_TRUE(logger->Log(AS_LOG_TRACE, "example %s %d", "text", 7));
  ASSERT_TRUE(logger->Log(AS_LOG_WARNING, "first\nsecond"));
  ASSERT_TRUE(logger->Log(AS_LOG_TRACE, "razuzirovoruza recv a quit signal!\n"));
  ASSERT_TRUE(logger->Log(-7, "%s", ""));
  const std::string after = LocalNow();

  const std::string text = ReadFileText(path);
  const std::vector<std::string> lines = ReadFileLines(path);
  // Four messages give six lines: "first\nsecond" adds one, and the third message's own trailing
  // newline adds an empty one.
  ASSERT_EQ(lines.size(), 6u) << text;
  // The file ends in a newline, so no unterminated tail is hidden from the line count.
  ASSERT_EQ(text.back(), '\n');

  struct Expected {
    bool stamped;
    const char* level;
    const char* message;
  } expected[] = {
      {true, "trace", "example text 7"},
      {true, "warning", "first"},
      {false, "", "second"},  // a message spans lines; only the first has the stamp
      {true, "trace", "razuzirovoruza recv a quit signal!"},
      {false, "", ""},  // the message's own newline is followed by the line's newline
      {true, "-7", ""},
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    ParsedLine parsed = ParseLine(lines[i]);
    EXPECT_EQ(parsed.stamped, expected[i].stamped);
    EXPECT_EQ(parsed.level, expected[i].level);
    EXPECT_EQ(parsed.message, expected[i].message);
    if (parsed.stamped) {
      EXPECT_EQ(parsed.stamp.size(), 26u);
      EXPECT_EQ(lines[i].substr(26, 2), " [");
      const std::string seconds = parsed.stamp.substr(0, 19);
      // Both strings are fixed-width and zero-padded, so string order equals time order.
      EXPECT_LE(before, seconds);
      EXPECT_GE(after, seconds);
    }
  }
}

// A 100000-character message must arrive whole on one line; the distinct first and last characters
// show that neither end was cut.
TEST_F(CASLogImplTest, LongMessageIsWrittenWholeOnOneLine) {
  const std::string path = dir_ / "long.log";
  CASLogImpl* logger = OpenLogger(path);
  std::string message(100000, 'x');
  message[0] = 'A';
  message.back() = 'Z';
  ASSERT_TRUE(logger->Log(AS_LOG_ERROR, "%s", message.c_str()));
  // The next message must still begin its own stamped line after the long one.
  ASSERT_TRUE(logger->Log(AS_LOG_ERROR, "after"));
  const std::vector<std::string> lines = ReadFileLines(path);
  ASSERT_EQ(lines.size(), 2u);
  ParsedLine parsed = ParseLine(lines[0]);
  EXPECT_TRUE(parsed.stamped);
  EXPECT_EQ(parsed.level, "error");
  EXPECT_EQ(parsed.message, message);
  EXPECT_EQ(ParseLine(lines[1]).message, "after");
}

// Only an integer kLogAttrAutoFlush of 0 turns flushing off; absence, any nonzero integer, or a
// string value, even "0", leaves each line on disk at once.
TEST_F(CASLogImplTest, AutoFlushFollowsOnlyAnIntegerAttribute) {
  struct Case {
    const char* what;
    void (*configure)(CASLogImpl*);
    bool flushed;
  } cases[] = {
      {"absent", [](CASLogImpl*) {}, true},
      {"integer 0", [](CASLogImpl* l) { l->SetInt(kLogAttrAutoFlush, 0); }, false},
      {"integer 1", [](CASLogImpl* l) { l->SetInt(kLogAttrAutoFlush, 1); }, true},
      {"integer 5", [](CASLogImpl* l) { l->SetInt(kLogAttrAutoFlush, 5); }, true},
      {"string 0", [](CASLogImpl* l) { l->SetString(kLogAttrAutoFlush, "0"); }, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir_ / ("flush" + std::to_string(n++) + ".log");
    CASLogImpl* logger = NewLogger();
    logger->SetLogFile(path.c_str());
    c.configure(logger);
    ASSERT_TRUE(logger->Open());
    ASSERT_TRUE(logger->Log(AS_LOG_ERROR, "short line"));
    // 26 stamp characters, " [error] " (9), "short line" (10) and the newline: 46 bytes when
    // flushed, 0 while still buffered.
    const long long line_length = 26 + 9 + 10 + 1;
    EXPECT_EQ(FileSize(path), c.flushed ? line_length : 0);
    CloseAll();
  }
}

// Each tagged logger's file gets only its own line, while the untagged sink receives all three, in
// logging order.
TEST_F(CASLogImplTest, TaggedSinkTakesOnlyItsOwnLines) {
  const std::string alpha_path = dir_ / "alpha.log";
  const std::string beta_path = dir_ / "beta.log";
  const std::string plain_path = dir_ / "plain.log";
  auto open_tagged = [&](const std::string& path, const char* tag) {
    CASLogImpl* logger = NewLogger();
    logger->SetLogFile(path.c_str());
    logger->SetString(kLogAttrFilterTag, tag);
    EXPECT_TRUE(logger->Open());
    return logger;
  };
  CASLogImpl* alpha = open_tagged(alpha_path, "alpha");
  CASLogImpl* beta = open_tagged(beta_path, "beta");
  CASLogImpl* plain = OpenLogger(plain_path);
  ASSERT_TRUE(alpha->Log(AS_LOG_ERROR, "from alpha"));
  ASSERT_TRUE(beta->Log(AS_LOG_ERROR, "from beta"));
  ASSERT_TRUE(plain->Log(AS_LOG_ERROR, "from plain"));

  auto messages = [](const std::string& path) {
    std::vector<std::string> result;
    for (const std::string& line : ReadFileLines(path)) result.push_back(ParseLine(line).message);
    return result;
  };
  EXPECT_EQ(messages(alpha_path), std::vector<std::string>{"from alpha"});
  EXPECT_EQ(messages(beta_path), std::vector<std::string>{"from beta"});
  // A sink without a tag receives every logger's lines through the shared core.
  EXPECT_EQ(messages(plain_path),
            (std::vector<std::string>{"from alpha", "from beta", "from plain"}));
}

// An invalid value leaves the previous setting in place; the setters report nothing.
TEST_F(CASLogImplTest, SettersIgnoreOutOfRangeValues) {
  CASLogImpl logger;
  // Defaults: threshold AS_LOG_TRACE, largest rotation size, no file path.
  EXPECT_EQ(logger.threshold(), AS_LOG_TRACE);
  EXPECT_EQ(logger.rotation_size(), kMaxLogRotationSize);
  EXPECT_EQ(logger.file_path(), "");

  struct LevelCase {
    unsigned int set;
    int expected;
  } levels[] = {{3, 3}, {5, 3}, {UINT_MAX, 3}, {0, 0}, {4, 4}};
  for (const LevelCase& c : levels) {
    logger.SetLogLevel(c.set);
    EXPECT_EQ(logger.threshold(), c.expected) << c.set;
  }

  struct SizeCase {
    unsigned long set;
    uint64_t expected;
  } sizes[] = {{200ul * 1024 * 1024, kMaxLogRotationSize},
               {kMaxLogRotationSize + 1, kMaxLogRotationSize},
               {1048576, 1048576},
               {0, 0}};
  for (const SizeCase& c : sizes) {
    logger.SetRotationSize(c.set);
    EXPECT_EQ(logger.rotation_size(), c.expected) << c.set;
  }

  logger.SetLogFile("/first/path.log");
  logger.SetLogFile("");
  // Neither an empty nor a null path clears the earlier one.
  logger.SetLogFile(nullptr);
  EXPECT_EQ(logger.file_path(), "/first/path.log");
}

// Open deletes an existing file whose size is at least the rotation size, keeps a smaller one to
// append to, and in both cases leaves mode 0644.
TEST_F(CASLogImplTest, OpenDeletesOnlyAFileThatReachedTheRotationSize) {
  const unsigned long kRotation = 1048576;
  struct Case {
    size_t existing;
    bool kept;
  } cases[] = {{2 * kRotation, false}, {kRotation, false}, {kRotation - 1, true}, {10, true}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.existing);
    const std::string path = dir_ / ("old" + std::to_string(n++) + ".log");
    const std::string old_content(c.existing, 'o');
    std::ofstream(path, std::ios::binary) << old_content;
    // 0600 differs from 0644, so the later check shows Open setting the mode even on a kept file.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);

    CASLogImpl* logger = OpenLogger(path, AS_LOG_DIAGNOSE, kRotation);
    EXPECT_EQ(FileSize(path), c.kept ? static_cast<long long>(c.existing) : 0);
    EXPECT_EQ(FileMode(path), 0644);
    ASSERT_TRUE(logger->Log(AS_LOG_ERROR, "appended"));
    const std::string text = ReadFileText(path);
    if (c.kept) {
      ASSERT_GT(text.size(), old_content.size());
      EXPECT_EQ(text.compare(0, old_content.size(), old_content), 0);
      // The old bytes end without a newline, so the appended line shares a physical line with
      // them; it is cut out by offset, its final newline dropped, instead of read with
      // ReadFileLines.
      EXPECT_EQ(
          ParseLine(text.substr(old_content.size(), text.size() - old_content.size() - 1)).message,
          "appended");
    } else {
      ASSERT_EQ(ReadFileLines(path).size(), 1u);
      EXPECT_EQ(ParseLine(ReadFileLines(path)[0]).message, "appended");
    }
    CloseAll();
  }
}

// A line of exactly 100 bytes with its newline: 26 + " [trace] " + 64 + "\n".
std::string Message64(int n) {
  // A six-digit counter then 58 zeros, 64 characters: n = 12 gives "000012" followed by 58 zeros.
  char text[65];
  std::snprintf(text, sizeof(text), "%06d%058d", n, 0);
  return text;
}

// Once lines reach the rotation size the file is emptied and starts again with the newest line, so
// it only ever holds whole lines.
TEST_F(CASLogImplTest, FileIsEmptiedWhenLinesReachTheRotationSize) {
  const unsigned long kRotation = 2000;
  struct Case {
    const char* what;
    size_t existing;  // bytes already in the file at Open
  } cases[] = {{"new file", 0}, {"existing file", 1500}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir_ / ("rotate" + std::to_string(n++) + ".log");
    // 1499 filler bytes and a newline make one 1500-byte line that already counts toward the first
    // fill.
    if (c.existing > 0)
      std::ofstream(path, std::ios::binary) << std::string(c.existing - 1, 'o') << '\n';
    CASLogImpl* logger = OpenLogger(path, AS_LOG_DIAGNOSE, kRotation);

    long long previous = FileSize(path);
    long long largest_first_fill = previous;
    long long largest = 0;  // once the file has been emptied
    int emptied = 0;
    int last_line_before_empty = -1;
    for (int i = 0; i < 200; ++i) {
      ASSERT_TRUE(logger->Log(AS_LOG_TRACE, "%s", Message64(i).c_str()));
      const long long size = FileSize(path);
      // A shrink marks an emptying, after which the file holds only the 100-byte line just
      // written.
      if (size < previous) {
        ++emptied;
        EXPECT_EQ(size, 100) << "an emptied file starts again with just the new line";
        // Remembered so the surviving lines can be checked to start with this message.
        last_line_before_empty = i;
      }
      if (emptied == 0) {
        largest_first_fill = std::max(largest_first_fill, size);
      } else {
        largest = std::max(largest, size);
      }
      previous = size;
    }
    // 200 lines of 100 bytes against a 2000-byte limit: about ten fills. Only the first fill
    // after Open may run over by a line, while the file opened empty is not yet counted.
    EXPECT_GE(emptied, 9);
    EXPECT_LE(largest_first_fill, static_cast<long long>(kRotation) + 100);
    // After the first emptying, every fill must stay within the 2000 bytes.
    EXPECT_LE(largest, static_cast<long long>(kRotation));

    // What is left is whole lines only, the most recent ones, in order.
    const std::vector<std::string> lines = ReadFileLines(path);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(ParseLine(lines.front()).message, Message64(last_line_before_empty));
    for (size_t i = 0; i < lines.size(); ++i) {
      ParsedLine parsed = ParseLine(lines[i]);
      ASSERT_TRUE(parsed.stamped) << lines[i];
      // Line i holds message number last_line_before_empty + i, which shows the lines are in order
      // with none missing.
      EXPECT_EQ(parsed.message, Message64(last_line_before_empty + static_cast<int>(i)));
    }
    EXPECT_EQ(ParseLine(lines.back()).message, Message64(199));
    CloseAll();
  }
}

// Eight threads log 400 lines each through one logger; every line must be whole and each thread's
// lines must keep their own order.
TEST_F(CASLogImplTest, LinesFromManyThreadsNeverInterleave) {
  const std::string path = dir_ / "threads.log";
  CASLogImpl* logger = OpenLogger(path);
  const int kThreads = 8;
  const int kLines = 400;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([logger, t] {
      // A different length and filler letter per thread make any torn or mixed line fail the
      // full-message comparison.
      const std::string padding(100 + t * 50, static_cast<char>('a' + t));
      for (int i = 0; i < kLines; ++i)
        logger->Log(AS_LOG_DEBUG, "t%d n%d %s", t, i, padding.c_str());
    });
  }
  for (auto& thread : threads) thread.join();

  std::vector<int> next(kThreads, 0);
  const std::vector<std::string> lines = ReadFileLines(path);
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
  for (const std::string& line : lines) {
    ParsedLine parsed = ParseLine(line);
    ASSERT_TRUE(parsed.stamped) << line;
    int t = -1;
    int i = -1;
    // Recovers which thread and which index wrote the line.
    ASSERT_EQ(std::sscanf(parsed.message.c_str(), "t%d n%d ", &t, &i), 2) << line;
    ASSERT_TRUE(t >= 0 && t < kThreads);
    // next[t] is the index thread t must show next, advanced after each of its lines.
    EXPECT_EQ(i, next[t]++) << "each thread's lines arrive whole and in order";
    const std::string padding(100 + t * 50, static_cast<char>('a' + t));
    EXPECT_EQ(parsed.message, "t" + std::to_string(t) + " n" + std::to_string(i) + " " + padding);
  }
}

// umask 0 removes no permission bits, so the 0644 seen here is set by the logger, both at Open and
// after the file has been emptied.
TEST_F(CASLogImplTest, LogFileHasMode0644EvenUnderUmaskZero) {
  const mode_t saved = ::umask(0);
  const std::string path = dir_ / "mode.log";
  CASLogImpl* logger = OpenLogger(path, AS_LOG_DIAGNOSE, 1000);
  EXPECT_EQ(FileMode(path), 0644);
  // Enough lines to have the file emptied and started afresh at least once.
  for (int i = 0; i < 30; ++i) logger->Log(AS_LOG_TRACE, "%s", Message64(i).c_str());
  // 30 lines of 100 bytes against a 1000-byte limit, yet the file is now below the limit.
  EXPECT_LT(FileSize(path), 1000);
  EXPECT_EQ(FileMode(path), 0644);
  ::umask(saved);
}

// Open creates the whole a/b/Log chain and the empty file before any line is logged.
TEST_F(CASLogImplTest, OpenCreatesMissingDirectories) {
  const std::string path = dir_ / "a/b/Log/zirodavuz.log";
  CASLogImpl* logger = OpenLogger(path);
  EXPECT_TRUE(boost::filesystem::is_directory(dir_ / "a/b/Log"));
  EXPECT_EQ(FileSize(path), 0) << "the file exists before the first line";
  ASSERT_TRUE(logger->Log(AS_LOG_ERROR, "first"));
  EXPECT_EQ(ReadFileLines(path).size(), 1u);
}

// After Close, Log still returns true but the line goes nowhere: not to the file, and not to
// stdout or stderr.
TEST_F(CASLogImplTest, CloseStopsWritingButLogStillSucceeds) {
  const std::string path = dir_ / "close.log";
  CASLogImpl* logger = OpenLogger(path);
  ASSERT_TRUE(logger->Log(AS_LOG_ERROR, "kept"));
  logger->Close();
  // With no file sink left in the core, nothing may fall back to the console either.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_TRUE(logger->Log(AS_LOG_ERROR, "dropped"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  const std::vector<std::string> lines = ReadFileLines(path);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(ParseLine(lines[0]).message, "kept");
}

// A second Open on the same logger must not leave two sinks on the file, which would write the
// line twice.
TEST_F(CASLogImplTest, ReopenReplacesTheSink) {
  const std::string path = dir_ / "reopen.log";
  CASLogImpl* logger = OpenLogger(path);
  ASSERT_TRUE(logger->Open());
  ASSERT_TRUE(logger->Log(AS_LOG_ERROR, "once"));
  EXPECT_EQ(ReadFileLines(path).size(), 1u);
}

// A null format and a %ls argument that cannot be converted both make Log return false and write
// nothing.
TEST_F(CASLogImplTest, RejectedFormatsWriteNothing) {
  const std::string path = dir_ / "rejected.log";
  CASLogImpl* logger = OpenLogger(path);
  const char* no_format = nullptr;
  EXPECT_FALSE(logger->Log(AS_LOG_ERROR, no_format));
  // In the C locale a character outside ASCII cannot be converted for %ls.
  const wchar_t unconvertible[] = {0x4e2d, 0};
  EXPECT_FALSE(logger->Log(AS_LOG_ERROR, "%ls", unconvertible));
  EXPECT_EQ(FileSize(path), 0);
}

// LogW writes one byte per wide character and '?' for characters outside ASCII, so 0xe9 and 0x4e2d
// both become '?'.
TEST_F(CASLogImplTest, WideMessagesAreNarrowedOneBytePerCharacter) {
  const std::string path = dir_ / "wide.log";
  CASLogImpl* logger = OpenLogger(path);
  const wchar_t accented[] = {L'a', 0xe9, L'b', 0x4e2d, 0};
  ASSERT_TRUE(logger->LogW(AS_LOG_WARNING, L"wide %d %ls", 5, accented));
  // A 5000-character wide message must arrive whole.
  ASSERT_TRUE(logger->LogW(AS_LOG_WARNING, L"%ls", std::wstring(5000, L'w').c_str()));
  // AS_LOG_NONE is never written, so LogW returns false.
  EXPECT_FALSE(logger->LogW(AS_LOG_NONE, L"never"));
  const std::vector<std::string> lines = ReadFileLines(path);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(ParseLine(lines[0]).level, "warning");
  EXPECT_EQ(ParseLine(lines[0]).message, "wide 5 a?b?");
  EXPECT_EQ(ParseLine(lines[1]).message, std::string(5000, 'w'));
}

}  // namespace
