// The framework holder against the stand-in libraries of testing/framework_stub, copied into a
// per-test install directory. The process logger is a real CASLogImpl on a file there.
#include "host/framework_holder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "component/cas_bundle.h"
#include "component/cas_log_impl.h"
#include "component/process_logger.h"

namespace {

namespace fs = std::filesystem;

// Which ascore.so / asoperator.so the install directory gets.
enum class Library { kMissing, kNotElf, kNoEntry, kStub };

// Same as ReadFileLines but in text mode; reads the holder's log, the library's record file and
// /proc/self/maps.
std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each search resumes past the inserted text, so a replacement that contains from is not expanded
// again; used to put the test directory into "{dir}" patterns.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Expected lines may end in '*': then only the text before it must begin the actual line.
void ExpectLines(const std::vector<std::string>& actual, const std::vector<std::string>& expected,
                 const std::string& dir) {
  // Counts must match first; the printed actual lines show what differed.
  ASSERT_EQ(actual.size(), expected.size()) << ::testing::PrintToString(actual);
  for (size_t i = 0; i < expected.size(); ++i) {
    const std::string want = ReplaceAll(expected[i], "{dir}", dir);
    if (!want.empty() && want.back() == '*') {
      EXPECT_EQ(actual[i].substr(0, want.size() - 1), want.substr(0, want.size() - 1));
      // A '*' line, such as a dlopen error, must carry some reason text after the fixed prefix,
      // whatever the system's wording.
      EXPECT_GT(actual[i].size(), want.size() - 1) << "no text after " << want;
    } else {
      EXPECT_EQ(actual[i], want);
    }
  }
}

// A framework object of the test's own, for the operator loads.
class FakeFramework final : public IASFramework {
 public:
  // No interfaces, no services and reference counts fixed at 0: only its address matters, which
  // the record shows as framework=set.
  ASCODE QueryInterface(const char*, void**) override { return AS_E_NOTIMPL; }
  int64_t AddRef() override { return 0; }
  int64_t Release() override { return 0; }
  ASCODE QueryService(const char*, void**) override { return AS_E_NOTFOUND; }
};

// Each test gets a canonical temporary install directory with a Frameworks folder, a CASLogImpl on
// holder.log set as logger owner, and a FrameworkHolder whose SetInstallPath writes the first log
// line.
class FrameworkHolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("TMPDIR");
    // Falls back to /tmp when TMPDIR is unset or empty.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/raz_framework_XXXXXX";
    // mkdtemp replaces the XXXXXX in place, hence the write through &pattern[0].
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    // The loader's maps name the canonical path; use it everywhere.
    dir_ = fs::canonical(pattern).string();
    fs::create_directories(dir_ + "/Frameworks");

    auto logger = std::make_shared<CASLogImpl>();
    logger->SetLogFile((dir_ + "/holder.log").c_str());
    logger->SetLogLevel(AS_LOG_DIAGNOSE);
    ASSERT_TRUE(logger->Open());
    logger_ = logger;
    // The holder logs through the owner slot, not the published pointer; logger_ keeps its own
    // reference so TearDown can close the sink.
    SetLoggerOwner(logger);
    holder_ = std::make_unique<FrameworkHolder>();
    // Writes "[trace] install path is <dir>", the line every expected log list starts with.
    holder_->SetInstallPath(dir_);
  }

  // Also called between table rows, with SetUp right after, so each row gets a fresh directory,
  // log and holder; both slots are cleared so no row sees the previous logger.
  void TearDown() override {
    if (logger_ != nullptr) logger_->Close();
    SetPublishedLogger(nullptr);
    SetLoggerOwner(nullptr);
    logger_.reset();
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing.
    fs::remove_all(dir_, ignored);
  }

  // kMissing copies nothing, kNotElf writes a text file dlopen cannot load, kNoEntry copies the
  // build under no_entry that fails at dlsym, and kStub copies the loadable library.
  void Install(const char* file, Library library) {
    const std::string target = dir_ + "/Frameworks/" + file;
    switch (library) {
      case Library::kMissing:
        return;
      case Library::kNotElf:
        std::ofstream(target) << "not a shared object\n";
        return;
      case Library::kNoEntry:
        fs::copy_file(std::string(RAZ_FRAMEWORK_STUB_DIR) + "/no_entry/" + file, target);
        return;
      case Library::kStub:
        fs::copy_file(std::string(RAZ_FRAMEWORK_STUB_DIR) + "/" + file, target);
        return;
    }
  }

  // The copied library reads its behaviour switches from this file; an empty text keeps its
  // defaults.
  void WriteSettings(const std::string& text) {
    std::ofstream(dir_ + "/Frameworks/stub_settings.conf") << text;
  }

  // "[level] text" of every log line, the time stamp cut off.
  std::vector<std::string> LogMessages() const {
    std::vector<std::string> messages;
    for (const std::string& line : ReadLines(dir_ + "/holder.log")) {
      // The stamp contains no " [", so the first match is the one before the level.
      const size_t at = line.find(" [");
      messages.push_back(at == std::string::npos ? line : line.substr(at + 1));
    }
    return messages;
  }

  // Lines the copied library appended while it ran.
  std::vector<std::string> Record() const {
    return ReadLines(dir_ + "/Frameworks/stub_record.log");
  }

  // Whether the copy in this test's install directory is mapped into the process.
  bool Mapped(const char* file) const {
    const std::string path = dir_ + "/Frameworks/" + file;
    // Each maps line ends in the mapped file's path, so a suffix match on this test's own copy
    // ignores copies in earlier rows' directories.
    for (const std::string& line : ReadLines("/proc/self/maps")) {
      if (line.size() >= path.size() &&
          line.compare(line.size() - path.size(), path.size(), path) == 0) {
        return true;
      }
    }
    return false;
  }

  std::string dir_;
  std::shared_ptr<IASLog> logger_;
  std::unique_ptr<FrameworkHolder> holder_;
};

// One row of the load table: the ascore.so variant, settings text, the call under test, its
// expected result, and the expected log and record lines.
struct LoadCase {
  const char* name;
  Library library;
  const char* settings;
  std::function<bool(FrameworkHolder&)> load;
  bool result;
  std::vector<std::string> messages;  // after "install path is ..."
  std::vector<std::string> record;
};

// Every way LoadFramework and its variants fail or succeed, each row in a fresh install directory.
TEST_F(FrameworkHolderTest, LoadFrameworkFollowsTheFailureTable) {
  const auto by_name = [](const char* name) {
    return [name](FrameworkHolder& holder) { return holder.LoadFramework(name); };
  };
  const auto by_kind = [](int kind) {
    return [kind](FrameworkHolder& holder) { return holder.LoadFrameworkByKind(kind); };
  };
  // Both install names and kinds 0 and 1 record this process type; only the uninstall load records
  // another.
  const std::string server = "process_type=as.core.processtype.std_srv";
  // Paths show "{dir}//Frameworks" because the install path and "/Frameworks/..." are joined with
  // one more slash; kinds 2 and -1 fail without a log line or record.
  const LoadCase cases[] = {
      {"library missing",
       Library::kMissing,
       "",
       by_name("serveros_install"),
       false,
       {"[error] init failed: {dir}//Frameworks/ascore.so not exist"},
       {}},
      {"dlopen fails",
       Library::kNotElf,
       "",
       by_name("serveros_install"),
       false,
       {"[error] dlopen ascore.so failed, because {dir}//Frameworks/ascore.so: *"},
       {}},
      {"entry point missing",
       Library::kNoEntry,
       "",
       by_name("serveros_install"),
       false,
       {"[error] dlsym ascore.so failed, because {dir}//Frameworks/ascore.so: *",
        "[error] init fail"},
       {}},
      {"load name not in the table",
       Library::kStub,
       "",
       by_name("winos_install"),
       false,
       {"[error] no_os support", "[error] init fail"},
       {}},
      {"no load name",
       Library::kStub,
       "",
       by_name(nullptr),
       false,
       {"[error] no_os support", "[error] init fail"},
       {}},
      {"framework null",
       Library::kStub,
       "framework=null\n",
       by_name("serveros_install"),
       false,
       {"[trace] server_os install", "[error] init fail"},
       {server}},
      {"server os",
       Library::kStub,
       "",
       by_name("serveros_install"),
       true,
       {"[trace] server_os install", "[trace] init succ"},
       {server}},
      {"client os",
       Library::kStub,
       "",
       by_name("cnos_install"),
       true,
       {"[trace] cn_os install", "[trace] init succ"},
       {server}},
      {"uninstall",
       Library::kStub,
       "",
       [](FrameworkHolder& holder) { return holder.LoadFrameworkForUninstall(); },
       true,
       {"[trace] init succ"},
       {"process_type=as.core.processtype.uninstall"}},
      {"kind 1",
       Library::kStub,
       "",
       by_kind(1),
       true,
       {"[trace] server_os install", "[trace] init succ"},
       {server}},
      {"kind 0",
       Library::kStub,
       "",
       by_kind(0),
       true,
       {"[trace] cn_os install", "[trace] init succ"},
       {server}},
      {"kind 2", Library::kStub, "", by_kind(2), false, {}, {}},
      {"kind -1", Library::kStub, "", by_kind(-1), false, {}, {}},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh fixture per row; a library a previous row left mapped lies in a directory this row no
    // longer uses.
    TearDown();
    SetUp();
    Install("ascore.so", c.library);
    WriteSettings(c.settings);

    EXPECT_EQ(c.load(*holder_), c.result);

    std::vector<std::string> messages = {"[trace] install path is {dir}"};
    messages.insert(messages.end(), c.messages.begin(), c.messages.end());
    ExpectLines(LogMessages(), messages, dir_);
    ExpectLines(Record(), c.record, dir_);
    IASFramework* framework = nullptr;
    // GetFramework returns true even after a failed load; only the pointer shows success.
    EXPECT_TRUE(holder_->GetFramework(&framework));
    EXPECT_EQ(framework != nullptr, c.result);
    // A failed load leaves nothing mapped; a good one keeps the library for good.
    EXPECT_EQ(Mapped("ascore.so"), c.result);
  }
}

// EXPECT_EXIT runs the load in a child process that ends with code 0 under framework=exit; the
// record file on disk shows the child reached framework creation.
TEST_F(FrameworkHolderTest, FrameworkCanEndTheProcessDuringCreation) {
  Install("ascore.so", Library::kStub);
  WriteSettings("framework=exit\n");
  EXPECT_EXIT(holder_->LoadFrameworkByKind(1), ::testing::ExitedWithCode(0), "");
  ExpectLines(Record(), {"process_type=as.core.processtype.std_srv"}, dir_);
}

// With no owner the holder writes nothing, even though a published logger exists; only SetUp's
// line remains.
TEST_F(FrameworkHolderTest, SetInstallPathWithoutLoggerOwnerWritesNothing) {
  // The published logger is not the holder's channel.
  SetLoggerOwner(nullptr);
  SetPublishedLogger(logger_.get());
  holder_->SetInstallPath("/opt/vuvuvavud");
  EXPECT_EQ(holder_->install_path(), "/opt/vuvuvavud");
  ExpectLines(LogMessages(), {"[trace] install path is {dir}"}, dir_);
}

// One MakeInstallPath case: install path, relative path, buffer size, expected result and expected
// buffer text.
struct PathCase {
  const char* name;
  std::string install;  // "{dir}" is the test's directory
  const char* relative;
  size_t size;  // buffer size; 0: the standard 4096
  bool result;
  std::string buffer;
};

// MakeInstallPath joins install path, '/' and the relative path, and returns true only for an
// existing entry that is not a directory, a dangling link included; the joined text is still
// written on false, but a path that does not fit leaves an empty string.
TEST_F(FrameworkHolderTest, MakeInstallPathJoinsWithSlashAndRefusesOverflow) {
  Install("ascore.so", Library::kStub);
  std::ofstream(dir_ + "/razuzirovoruza") << "x";
  fs::create_symlink(dir_ + "/nowhere", dir_ + "/zizorazeru");
  fs::create_directories(dir_ + "/Log");
  // One character longer than the whole buffer, so no joined path can fit.
  const std::string long_dir = "/" + std::string(kInstallPathBufferSize, 'a');
  const std::string exact = "{dir}//Frameworks/ascore.so";  // length: dir + 22
  // For "exactly fits" the result is dir + 22 characters plus the terminator, 23 bytes; a 22-byte
  // buffer is one short and gives false with an empty string.
  const PathCase cases[] = {
      {"leading slash doubles", "{dir}", "/Frameworks/ascore.so", 0, true, exact},
      {"plain relative name", "{dir}", "razuzirovoruza", 0, true, "{dir}/razuzirovoruza"},
      {"dangling symbolic link", "{dir}", "zizorazeru", 0, true, "{dir}/zizorazeru"},
      {"directory", "{dir}", "/Log", 0, false, "{dir}//Log"},
      {"missing file", "{dir}", "/Data/asmodularize.dat", 0, false, "{dir}//Data/asmodularize.dat"},
      {"example install path", "/opt/vuvuvavud", "/Frameworks/ascore.so", 0, false,
       "/opt/vuvuvavud//Frameworks/ascore.so"},
      {"exactly fits", "{dir}", "/Frameworks/ascore.so", 23, true, exact},
      {"one byte short", "{dir}", "/Frameworks/ascore.so", 22, false, ""},
      {"install path longer than the buffer", long_dir, "/Frameworks/ascore.so", 0, false, ""},
      {"no relative path", "{dir}", nullptr, 0, false, ""},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    FrameworkHolder holder;
    holder.SetInstallPath(ReplaceAll(c.install, "{dir}", dir_));
    // Sizes given relative to the temp directory's length.
    const size_t size = c.size == 0 ? kInstallPathBufferSize : dir_.size() + c.size;
    // A sentinel behind the buffer: nothing may be written past `size`.
    std::vector<char> buffer(size + 2, 'X');
    // 'S' marks the first byte past the buffer, and the extra '\0' ends the read-back string even
    // if nothing was terminated inside the buffer.
    buffer[size] = 'S';
    buffer[size + 1] = '\0';
    EXPECT_EQ(holder.MakeInstallPath(c.relative, buffer.data(), size), c.result);
    EXPECT_EQ(std::string(buffer.data()), ReplaceAll(c.buffer, "{dir}", dir_));
    // An unchanged 'S' shows nothing was written at or beyond size.
    EXPECT_EQ(buffer[size], 'S');
  }
}

// One LoadOperator case; mapped tells whether asoperator.so must stay loaded afterwards.
struct OperatorCase {
  const char* name;
  Library library;
  const char* settings;
  const char* owner_path;
  bool with_framework;
  bool result;
  std::vector<std::string> messages;
  std::vector<std::string> record;
  bool mapped;
};

// LoadOperator gives the library the owner path, the framework and a bundle; the record line shows
// what it received.
TEST_F(FrameworkHolderTest, LoadOperatorPassesOwnerPathBundle) {
  const char* owner = "/opt/vuvuvavud/razuzirovoruza";
  const std::string recorded =
      "operator ownerpath=/opt/vuvuvavud/razuzirovoruza framework=set bundle_refs=1";
  // Empty or null owner paths and a missing framework fail with no log, record or mapping, before
  // the library is touched; operator=null loads and records but returns null with no error logged.
  const OperatorCase cases[] = {
      {"loaded", Library::kStub, "", owner, true, true, {}, {recorded}, true},
      {"empty owner path", Library::kMissing, "", "", true, false, {}, {}, false},
      {"no owner path", Library::kMissing, "", nullptr, true, false, {}, {}, false},
      {"no framework", Library::kStub, "", owner, false, false, {}, {}, false},
      {"library missing",
       Library::kMissing,
       "",
       owner,
       true,
       false,
       {"[error] init failed: {dir}//Frameworks/asoperator.so not exist"},
       {},
       false},
      {"dlopen fails",
       Library::kNotElf,
       "",
       owner,
       true,
       false,
       {"[error] dlopen asoperator.so failed, because {dir}//Frameworks/asoperator.so: *"},
       {},
       false},
      {"entry point missing",
       Library::kNoEntry,
       "",
       owner,
       true,
       false,
       {"[error] dlsym asoperator.so failed, because {dir}//Frameworks/asoperator.so: *"},
       {},
       false},
      {"operator null",
       Library::kStub,
       "operator=null\n",
       owner,
       true,
       false,
       {},
       {recorded},
       true},
  };
  for (const OperatorCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Install("asoperator.so", c.library);
    WriteSettings(c.settings);
    FakeFramework framework;

    IASOperator* oper =
        holder_->LoadOperator(c.with_framework ? &framework : nullptr, c.owner_path);

    EXPECT_EQ(oper != nullptr, c.result);
    std::vector<std::string> messages = {"[trace] install path is {dir}"};
    messages.insert(messages.end(), c.messages.begin(), c.messages.end());
    ExpectLines(LogMessages(), messages, dir_);
    ExpectLines(Record(), c.record, dir_);
    EXPECT_EQ(Mapped("asoperator.so"), c.mapped);
  }
}

// A second LoadOperator returns null without calling the library again, so the record keeps a
// single line.
TEST_F(FrameworkHolderTest, LoadOperatorOnlyOnce) {
  Install("asoperator.so", Library::kStub);
  FakeFramework framework;
  IASOperator* first = holder_->LoadOperator(&framework, "/opt/duraridadizuzudo/zizorazeru");
  ASSERT_NE(first, nullptr);
  // The operator's IASUnknown part answers where an IASBundle has it.
  EXPECT_EQ(static_cast<IASUnknown*>(first)->AddRef(), 0);

  EXPECT_EQ(holder_->LoadOperator(&framework, "/opt/duraridadizuzudo/zizorazeru"), nullptr);
  ExpectLines(Record(),
              {"operator ownerpath=/opt/duraridadizuzudo/zizorazeru framework=set bundle_refs=1"},
              dir_);
}

// query_result and reporter describe QueryService's answer; report_result is what ReportLog must
// return.
struct ReportCase {
  const char* name;
  const char* settings;
  ASCODE query_result;
  bool reporter;
  ASCODE report_result;
};

// The stand-in reporter reads a launcher-built CASBundle through the bundle interface alone.
TEST_F(FrameworkHolderTest, StubReporterRecordsReportBundles) {
  // Settings choose a failure code for ReportLog, no reporter (AS_E_NOTFOUND), or AS_OK with a
  // null pointer.
  const ReportCase cases[] = {
      {"delivered", "", AS_OK, true, AS_OK},
      {"report fails", "report_result=0x80004005\n", AS_OK, true, 0x80004005},
      {"no reporter", "reporter=missing\n", AS_E_NOTFOUND, false, AS_OK},
      {"reporter null", "reporter=null\n", AS_OK, false, AS_OK},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Install("ascore.so", Library::kStub);
    WriteSettings(c.settings);
    // Uninstall load, after which QueryService is answered by the loaded framework.
    ASSERT_TRUE(holder_->LoadFrameworkForUninstall());
    IASFramework* framework = nullptr;
    holder_->GetFramework(&framework);

    // A non-null start value shows whether QueryService cleared the pointer in the rows without a
    // reporter.
    void* service = reinterpret_cast<void*>(1);
    EXPECT_EQ(framework->QueryService(kReporterServiceName, &service), c.query_result);
    EXPECT_EQ(service != nullptr, c.reporter);
    std::vector<std::string> record = {"process_type=as.core.processtype.uninstall",
                                       "query_service name=as.svc.reporter"};
    if (c.reporter) {
      auto* reporter = static_cast<IASReporter*>(service);
      auto* bundle = new CASBundle();
      // Two references are taken for the call; the record reports bundle_refs=2 as the reporter
      // saw them.
      bundle->AddRef();
      bundle->AddRef();
      const char content[] = "{\n}\n";
      // The record line lists each of these attribute values as the reporter read them.
      bundle->SetString(kReportApiAttr, "api/client_uninstall.json");
      bundle->SetString(kReportTypeAttr, "unstall_info");
      bundle->SetBinary(kReportContentAttr, content, sizeof(content) - 1);
      bundle->SetInt(kReportSynchronousAttr, 1);
      bundle->SetInt(kReportSyncTimeoutAttr, 1);
      EXPECT_EQ(reporter->ReportLog(nullptr, bundle), c.report_result);
      // The reporter released its reference; this is the last one.
      EXPECT_EQ(bundle->Release(), 1);
      record.push_back(
          "report api=api/client_uninstall.json type=unstall_info content=7b0a7d0a "
          "synchronous=1 sync_timeout=1 operator=null bundle_refs=2");
    }
    // The query itself is recorded in every row, whether or not a reporter came back.
    ExpectLines(Record(), record, dir_);
  }
}

}  // namespace
