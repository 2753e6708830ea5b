/*
 * Tests the sectioned key=value configuration functions, each test in its own temporary directory.
 * The cases cover how ReadConfigValue parses a file, how WriteConfigValue rewrites the whole file
 * in one normal form, and how LoadConfigFile and SaveConfigFile move a ConfigTable to and from
 * disk. Further cases check refused paths, symbolic and hard links, kept mode and owner,
 * unwritable files, readers racing a writer, and processes sharing a lock file. The cross-process
 * cases fork a config_writer helper copied into an install directory, and drop to the nobody user
 * when run as root.
 */
#include "support/config_file.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace {

namespace fs = std::filesystem;

// Unprivileged identity for the cases that need a process that is not root.
constexpr uid_t kNobody = 65534;
// Exact text the helper prints on standard output when it cannot use the lock file; every other
// run must print nothing.
constexpr char kLockError[] = "create config process lock error.\n";

// Truncates so each case starts from its own bytes. A failing ASSERT only returns from this
// helper; the calling test goes on.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  ASSERT_TRUE(out.good()) << path;
}

// Returns the whole file as bytes; a missing or unreadable file gives an empty string.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Uses lstat, so a dangling symbolic link still counts as present.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Every path under `root`, links not followed.
std::set<std::string> ListTree(const std::string& root) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root)) names.insert(entry.path());
  return names;
}

// Runs `program` with `args`, its standard output going to `output`; when `unprivileged` and
// running as root, the child first drops to the nobody user. Returns the exit status, or -1.
int RunProgram(const std::string& program, const std::vector<std::string>& args,
               const std::string& output, bool unprivileged) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // Exit codes 126, 125 and 127 separate a failed redirect, a failed privilege drop and a failed
  // exec from the program's own status.
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) ::_exit(126);
    // setgroups and setgid must come before setuid, because giving up root removes the right to
    // change groups. Clearing the supplementary groups keeps none of root's.
    if (unprivileged && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      ::_exit(125);
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  // A child ended by a signal also gives -1, so callers compare the result with 0.
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class ConfigFileTest : public ::testing::Test {
 protected:
  // mkdtemp fills in the XXXXXX in place, hence the writable buffer, and creates a directory of
  // mode 0700.
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "config_file_XXXXXX";
    ASSERT_NE(::mkdtemp(&pattern[0]), nullptr);
    dir_ = pattern;
  }
  // Errors are ignored so that a leftover file cannot fail a test that passed.
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // Lets an unprivileged child reach the paths below the temporary directory.
  void OpenTemporaryDirectoryToOthers() { ASSERT_EQ(::chmod(dir_.c_str(), 0711), 0); }

  // A copy of the writer program in its own install directory, with or without "conf".
  std::string InstallWriter(const std::string& install, bool with_conf) {
    // The lock file sits in conf beside the helper. Without conf, the helper reports the lock
    // error even when the configuration file lies elsewhere. RAZ_CONFIG_WRITER is the path of the
    // built helper.
    const std::string install_dir = Path(install);
    fs::create_directories(install_dir);
    if (with_conf) fs::create_directories(install_dir + "/conf");
    const std::string program = install_dir + "/config_writer";
    fs::copy_file(RAZ_CONFIG_WRITER, program);
    return program;
  }

  std::string dir_;
};

struct ReadCase {
  const char* name;
  const char* content;
  const char* section;
  const char* key;
  const char* value;  // Empty: the read returns false and clears the value.
};

// Section and key names match without regard to case, while values keep theirs. A line that holds
// '=' with a non-empty value is an entry before it can be a header, so [Sec]k=v is the key [SEC]K.
// Spaces are trimmed but a leading tab is kept. Entries before any header, or under [] or a header
// lacking ']', are dropped.
TEST_F(ConfigFileTest, ReadsFileFormat) {
  const ReadCase cases[] = {
      {"exact names", "[server_info]\nip = 10.0.0.1\n", "SERVER_INFO", "IP", "10.0.0.1"},
      {"lower-case names", "[server_info]\nip = 10.0.0.1\n", "server_info", "ip", "10.0.0.1"},
      {"value case kept", "[Main]\nName=Mixed Case Value\n", "MAIN", "name", "Mixed Case Value"},
      {"KEY= dropped", "[MAIN]\nKEY=\nOTHER=1\n", "MAIN", "KEY", ""},
      {"KEY = dropped", "[MAIN]\nKEY = \nOTHER=1\n", "MAIN", "KEY", ""},
      {"entry before first header dropped", "TOP=1\n[MAIN]\nX=2\n", "MAIN", "TOP", ""},
      {"value keeps further =", "[MAIN]\nA=b=c\n", "MAIN", "A", "b=c"},
      {"=[ is a value, not a header", "[MAIN]\nLIST=[1,2]\n", "MAIN", "LIST", "[1,2]"},
      {"=[ leaves the section", "[MAIN]\nLIST=[1,2]\nNEXT=3\n", "MAIN", "NEXT", "3"},
      {"blocks merged, first value wins", "[MAIN]\nA=first\n[OTHER]\nB=1\n[main]\nA=second\n",
       "MAIN", "A", "first"},
      {"second block adds keys", "[MAIN]\nA=first\n[OTHER]\nB=1\n[main]\nC=3\n", "MAIN", "C", "3"},
      {"tab-led key keeps its tab", "[MAIN]\n\tKEY=v\n", "MAIN", "\tKEY", "v"},
      {"tab-led key differs from key", "[MAIN]\n\tKEY=v\n", "MAIN", "KEY", ""},
      {"CR LF line ends", "[MAIN]\r\nKEY=v\r\n", "MAIN", "KEY", "v"},
      {"last line without line feed", "[MAIN]\nKEY=v", "MAIN", "KEY", "v"},
      {"# comment line", "[MAIN]\n#A=1\n", "MAIN", "#A", ""},
      {"; comment line", "[MAIN]\n;A=1\n", "MAIN", ";A", ""},
      {"# inside a value is text", "[MAIN]\nC=x # y\n", "MAIN", "C", "x # y"},
      {"indented header", "   [MAIN]  \n  KEY  =  v w  \n", "MAIN", "KEY", "v w"},
      {"spaces inside brackets kept", "[ main ]\nKEY=v\n", " MAIN ", "KEY", "v"},
      {"spaced section differs", "[ main ]\nKEY=v\n", "MAIN", "KEY", ""},
      {"empty section drops entries", "[MAIN]\nA=1\n[]\nB=2\n", "MAIN", "B", ""},
      {"[ without ] is an empty section", "[MAIN]\nA=1\n[x ]\n[y\nB=2\n", "MAIN", "B", ""},
      {"header line that is also an entry", "[Sec]k=v\n", "SEC", "[SEC]K", "v"},
      {"missing section", "[MAIN]\nA=1\n", "OTHER", "A", ""},
      {"missing key", "[MAIN]\nA=1\n", "MAIN", "B", ""},
      {"empty file", "", "MAIN", "A", ""},
  };
  const std::string path = Path("read.conf");
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteText(path, c.content);
    // Seeded with stale text to show that a miss clears the value instead of leaving it.
    std::string value = "stale";
    const bool found = ReadConfigValue(path, c.section, c.key, value);
    EXPECT_EQ(found, c.value[0] != '\0');
    EXPECT_EQ(value, c.value);
    // A read must never normalise or rewrite the file it parses.
    EXPECT_EQ(ReadText(path), c.content) << "a read must not change the file";
  }
}

struct WriteCase {
  const char* name;
  const char* content;  // Null: no file.
  const char* section;
  const char* key;
  const char* value;
  bool result;
  const char* expected;  // Null: still no file.
};

// Every write rewrites the whole file in one form: upper-case names, LF line ends, none of the
// lines a read would drop, one block per section placed by its first entry, and keys in byte
// order. So a tab (9) sorts before X, and AB before A_B because 'B' is 0x42 and '_' 0x5F. In [A]
// [B] X=1 [A] Y=2, section B comes first because A's first entry follows X.
TEST_F(ConfigFileTest, WritesFileFormat) {
  const WriteCase cases[] = {
      {"missing file is never created", nullptr, "MAIN", "KEY", "v", false, nullptr},
      {"empty file gets its first section", "", "section", "key", "value", true,
       "[SECTION]\nKEY=value\n"},
      {"new key sorted into its section", "[MAIN]\nA=1\nC=3\n[Z]\nQ=1\n", "main", "b", "2", true,
       "[MAIN]\nA=1\nB=2\nC=3\n[Z]\nQ=1\n"},
      {"new section written last", "[B]\nX=1\n[A]\nY=2\n", "new", "K", "v", true,
       "[B]\nX=1\n[A]\nY=2\n[NEW]\nK=v\n"},
      {"existing value replaced, case kept", "[MAIN]\nA=old\n", "Main", "a", "New Value", true,
       "[MAIN]\nA=New Value\n"},
      {"CR LF rewritten with LF", "[main]\r\nKey=Val\r\n", "MAIN", "OTHER", "1", true,
       "[MAIN]\nKEY=Val\nOTHER=1\n"},
      {"dropped lines and comments removed",
       "# note\nTOP=1\n[MAIN]\nKEY=\n\nA = b=c \n[]\nLOST=1\n", "MAIN", "NEW", "x", true,
       "[MAIN]\nA=b=c\nNEW=x\n"},
      {"blocks merged, first value kept", "[MAIN]\nA=first\n[OTHER]\nB=1\n[main]\nA=second\nC=3\n",
       "OTHER", "B", "2", true, "[MAIN]\nA=first\nC=3\n[OTHER]\nB=2\n"},
      {"section order is the order of first entries", "[A]\n[B]\nX=1\n[A]\nY=2\n", "C", "Z", "1",
       true, "[B]\nX=1\n[A]\nY=2\n[C]\nZ=1\n"},
      {"LIST=[1,2] kept as an entry", "[MAIN]\nLIST=[1,2]\n", "MAIN", "N", "1", true,
       "[MAIN]\nLIST=[1,2]\nN=1\n"},
      {"tab-led key kept and sorted by byte", "[MAIN]\n\tKEY=v\n", "MAIN", "x", "1", true,
       "[MAIN]\n\tKEY=v\nX=1\n"},
      {"keys in byte order", "[MAIN]\nA_B=1\n", "MAIN", "AB", "2", true, "[MAIN]\nAB=2\nA_B=1\n"},
  };
  const std::string path = Path("write.conf");
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(path.c_str());
    if (c.content != nullptr) WriteText(path, c.content);
    EXPECT_EQ(WriteConfigValue(path, c.section, c.key, c.value), c.result);
    if (c.expected == nullptr) {
      EXPECT_FALSE(Exists(path));
    } else {
      EXPECT_EQ(ReadText(path), c.expected);
    }
  }
  EXPECT_EQ(ListTree(dir_), std::set<std::string>{path}) << "no temporary file left behind";
}

// An empty path, a missing file, a directory, a link to a directory and a dangling link are all
// refused by both calls.
TEST_F(ConfigFileTest, RefusedPathsAreNeitherReadNorCreated) {
  fs::create_directories(Path("directory"));
  fs::create_symlink("directory", Path("link_to_directory"));
  fs::create_symlink("nowhere.conf", Path("dangling.conf"));
  const std::string paths[] = {"", Path("missing.conf"), Path("directory"),
                               Path("link_to_directory"), Path("dangling.conf")};
  const std::set<std::string> before = ListTree(dir_);
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    std::string value = "untouched";
    EXPECT_FALSE(ReadConfigValue(path, "MAIN", "KEY", value));
    // A refusal leaves the value as it was, unlike a missing key, which clears it.
    EXPECT_EQ(value, "untouched");
    EXPECT_FALSE(WriteConfigValue(path, "MAIN", "KEY", "v"));
  }
  // The tree is unchanged, so even the dangling link's target was not created.
  EXPECT_EQ(ListTree(dir_), before);
}

// A section already in the table is not overwritten from the file: A keeps "table", and only B is
// loaded, after A in the order. The result is 1 for a loaded file and 0 for a missing one.
TEST_F(ConfigFileTest, LoadKeepsSectionsAlreadyInTable) {
  const std::string path = Path("load.conf");
  WriteText(path, "[B]\nK=file\n[A]\nK=file\n");
  ConfigTable table;
  SetConfigEntry(table, "a", "k", "table");
  ASSERT_EQ(LoadConfigFile(table, path), 1);
  EXPECT_EQ(GetConfigEntry(table, "A", "K"), "table");
  EXPECT_EQ(GetConfigEntry(table, "B", "K"), "file");
  EXPECT_EQ(table.section_order, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(LoadConfigFile(table, Path("missing.conf")), 0);
}

// A name in section_order with no entries is saved as a bare header, in list order ahead of MAIN,
// and after the save the sections map holds it.
TEST_F(ConfigFileTest, SaveWritesBareHeaderForListedSectionWithoutEntries) {
  ConfigTable table;
  table.section_order = {"GHOST"};
  SetConfigEntry(table, "main", "key", "v");
  const std::string path = Path("save.conf");
  ASSERT_EQ(SaveConfigFile(table, path), 1);
  EXPECT_EQ(ReadText(path), "[GHOST]\n[MAIN]\nKEY=v\n");
  EXPECT_EQ(table.sections.count("GHOST"), 1u);
}

TEST_F(ConfigFileTest, SaveReportsWriteError) {
  if (!Exists("/dev/full")) GTEST_SKIP() << "no /dev/full to make writes fail";
  const std::string path = Path("full.conf");
  // Writes to /dev/full fail with ENOSPC, so saving through this link must report -1.
  fs::create_symlink("/dev/full", path);
  ConfigTable table;
  SetConfigEntry(table, "MAIN", "KEY", "v");
  EXPECT_EQ(SaveConfigFile(table, path), -1);
}

// Writes follow any chain of links to the final file, leave the links as they are, and keep the
// target's mode, 0640 here.
TEST_F(ConfigFileTest, ReadsAndWritesThroughSymbolicLinks) {
  fs::create_directories(Path("real"));
  fs::create_directories(Path("links"));
  const std::string target = Path("real/app.conf");
  WriteText(target, "[MAIN]\nA=1\n");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  fs::create_symlink("../real/app.conf", Path("links/app.conf"));
  fs::create_symlink("app.conf", Path("links/chain.conf"));
  const std::set<std::string> before = ListTree(dir_);

  std::string value;
  EXPECT_TRUE(ReadConfigValue(Path("links/chain.conf"), "main", "a", value));
  EXPECT_EQ(value, "1");
  EXPECT_TRUE(WriteConfigValue(Path("links/app.conf"), "MAIN", "B", "2"));
  EXPECT_TRUE(WriteConfigValue(Path("links/chain.conf"), "MAIN", "C", "3"));

  EXPECT_EQ(ReadText(target), "[MAIN]\nA=1\nB=2\nC=3\n");
  EXPECT_TRUE(fs::is_symlink(Path("links/app.conf")));
  EXPECT_EQ(fs::read_symlink(Path("links/app.conf")), "../real/app.conf");
  EXPECT_EQ(fs::read_symlink(Path("links/chain.conf")), "app.conf");
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ListTree(dir_), before) << "no temporary file left behind";
}

// Every rewrite, whether it succeeds or fails, must leave mode, owner and group as they were.
TEST_F(ConfigFileTest, WriteKeepsModeAndOwner) {
  const bool root = ::geteuid() == 0;
  const mode_t modes[] = {0600, 0644, 0604, 0400};
  for (const mode_t mode : modes) {
    SCOPED_TRACE(mode);
    const std::string path = Path("mode.conf");
    ::unlink(path.c_str());
    WriteText(path, "[MAIN]\nA=1\n");
    // Root can hand the file to another owner, which the rewrite must keep.
    if (root) {
      ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    // Root writes whatever the mode. Others need the owner write bit, so 0604 fails even though
    // others may write, and 0400 fails too.
    const bool writable = root || (mode & S_IWUSR) != 0;
    EXPECT_EQ(WriteConfigValue(path, "MAIN", "B", "2"), writable);
    struct stat after;
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    if (writable) {
      EXPECT_EQ(ReadText(path), "[MAIN]\nA=1\nB=2\n");
    }
  }
}

// The second name must see the change, so the write updates the existing file instead of putting a
// new file in its place, which would split the two names.
TEST_F(ConfigFileTest, WriteThroughHardLinkReachesEveryName) {
  const std::string first = Path("first.conf");
  const std::string second = Path("second.conf");
  WriteText(first, "[MAIN]\nA=1\n");
  fs::create_hard_link(first, second);
  EXPECT_TRUE(WriteConfigValue(first, "MAIN", "B", "2"));
  EXPECT_EQ(ReadText(second), "[MAIN]\nA=1\nB=2\n");
}

// The file is not writable by the writer, but its directory is: the write must fail and the file
// keep its content rather than be replaced by a new file.
TEST_F(ConfigFileTest, FileThatCannotBeOpenedForWritingKeepsItsContent) {
  const bool root = ::geteuid() == 0;
  OpenTemporaryDirectoryToOthers();
  const std::string conf_dir = Path("conf");
  fs::create_directories(conf_dir);
  const std::string path = conf_dir + "/locked.conf";
  WriteText(path, "[MAIN]\nA=1\n");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  // As root, the directory and the file go to nobody, so after the drop the child owns a writable
  // directory but a 0444 file. Without root, the caller already owns both.
  if (root) {
    for (const std::string& p : {conf_dir, path}) {
      ASSERT_EQ(::chown(p.c_str(), kNobody, kNobody), 0);
    }
  }
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Exit 2 marks a failed drop; 1 marks a wrong read or a write that should not have succeeded.
    if (root &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      ::_exit(2);
    }
    std::string value;
    const bool read = ReadConfigValue(path, "MAIN", "A", value) && value == "1";
    const bool written = WriteConfigValue(path, "MAIN", "B", "2");
    ::_exit(read && !written ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(ReadText(path), "[MAIN]\nA=1\n");
  // Nothing else may appear in conf, so the refused write left no temporary file.
  EXPECT_EQ(ListTree(conf_dir), std::set<std::string>{path});
}

// Readers that take the lock, and readers that do not (as another program would), must only
// ever see a whole file while one thread keeps rewriting it.
TEST_F(ConfigFileTest, ReadersNeverSeeHalfWrittenFile) {
  const std::string path = Path("busy.conf");
  const std::string tail = "[Z]\nDONE=yes\n";
  std::string content = "[A]\n";
  // About 5 KB of filler before [Z] makes each rewrite long enough that a torn read would show up
  // as a missing tail.
  for (int i = 0; i < 100; ++i)
    content += "FILLER" + std::to_string(i) + "=" + std::string(40, 'x') + "\n";
  WriteText(path, content + tail);

  std::atomic<bool> done{false};
  std::atomic<int> locked_reads{0}, raw_reads{0}, bad_locked{0}, bad_raw{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 2; ++r) {
    readers.emplace_back([&] {
      while (!done) {
        std::string value;
        // A locked read must always find DONE=yes in [Z], which every write keeps last.
        if (!ReadConfigValue(path, "Z", "DONE", value) || value != "yes") ++bad_locked;
        ++locked_reads;
      }
    });
  }
  readers.emplace_back([&] {
    while (!done) {
      const std::string seen = ReadText(path);
      // Only the first header and the tail are checked: new keys sort into [A], so both ends stay
      // fixed across writes.
      if (seen.compare(0, 4, "[A]\n") != 0 || seen.size() < tail.size() ||
          seen.compare(seen.size() - tail.size(), tail.size(), tail) != 0) {
        ++bad_raw;
      }
      ++raw_reads;
    }
  });

  bool all_written = true;
  for (int i = 0; i < 150; ++i) {
    // The write comes before && so that every iteration still writes after an earlier failure.
    all_written = WriteConfigValue(path, "A", "KEY" + std::to_string(i), "v") && all_written;
  }
  done = true;
  for (std::thread& reader : readers) reader.join();

  EXPECT_TRUE(all_written);
  EXPECT_GT(locked_reads.load(), 0);
  EXPECT_GT(raw_reads.load(), 0);
  EXPECT_EQ(bad_locked.load(), 0);
  EXPECT_EQ(bad_raw.load(), 0);
}

// Each helper writes 200 keys and reads each one back, so a lost update shows up as a missing key
// or a non-zero exit.
TEST_F(ConfigFileTest, TwoProcessesWritingOneFileLoseNoUpdate) {
  const std::string program = InstallWriter("install", true);
  const std::string path = Path("install/conf/shared.conf");
  WriteText(path, "");
  const int kKeys = 200;

  pid_t pids[2];
  const char* prefixes[2] = {"FIRST", "SECOND"};
  for (int p = 0; p < 2; ++p) {
    const std::string output = Path(std::string("out_") + prefixes[p]);
    pids[p] = ::fork();
    ASSERT_GE(pids[p], 0);
    if (pids[p] == 0) {
      const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) ::_exit(126);
      ::execl(program.c_str(), program.c_str(), path.c_str(), "main", prefixes[p],
              std::to_string(kKeys).c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  for (int p = 0; p < 2; ++p) {
    int status = 0;
    ASSERT_EQ(::waitpid(pids[p], &status, 0), pids[p]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << prefixes[p] << " " << status;
    EXPECT_EQ(ReadText(Path(std::string("out_") + prefixes[p])), "");
  }

  ConfigTable table;
  ASSERT_EQ(LoadConfigFile(table, path), 1);
  ASSERT_EQ(table.sections.size(), 1u);
  // 400 entries in the single MAIN section show that every write from both processes survived.
  EXPECT_EQ(table.sections["MAIN"].size(), 2u * kKeys);
  for (const char* prefix : prefixes) {
    for (int i = 0; i < kKeys; ++i) {
      EXPECT_EQ(GetConfigEntry(table, "MAIN", prefix + std::to_string(i)), "v" + std::to_string(i));
    }
  }

  struct stat lock;
  // The shared lock file is left behind as an empty regular file of mode 0400.
  ASSERT_EQ(::lstat(Path("install/conf/.CONFIG_FILE_LOCK").c_str(), &lock), 0);
  EXPECT_TRUE(S_ISREG(lock.st_mode));
  EXPECT_EQ(lock.st_mode & 07777, 0400u);
  EXPECT_EQ(lock.st_size, 0);
}

// The lock file is created read-only; a later process that is not root must still open it.
TEST_F(ConfigFileTest, LaterUnprivilegedProcessOpensExistingLockFile) {
  OpenTemporaryDirectoryToOthers();
  const std::string program = InstallWriter("install", true);
  const std::string path = Path("install/conf/app.conf");
  WriteText(path, "");
  // As root, the tree goes to nobody, the user RunProgram drops to, so the second run must open
  // the 0400 lock file that the first run created.
  if (::geteuid() == 0) {
    for (const std::string& p : {Path("install"), Path("install/conf"), path}) {
      ASSERT_EQ(::chown(p.c_str(), kNobody, kNobody), 0);
    }
  }
  for (const char* prefix : {"FIRST", "SECOND"}) {
    SCOPED_TRACE(prefix);
    const std::string output = Path(std::string("out_") + prefix);
    EXPECT_EQ(RunProgram(program, {path, "main", prefix, "1"}, output, true), 0);
    EXPECT_EQ(ReadText(output), "");
  }
  EXPECT_EQ(ReadText(path), "[MAIN]\nFIRST0=v0\nSECOND0=v0\n");
}

// Without conf, the helper prints the lock error once across its three writes and three reads,
// still completes them, and does not create conf.
TEST_F(ConfigFileTest, MissingLockFileIsReportedOnceAndAccessGoesOn) {
  const std::string program = InstallWriter("install", false);
  const std::string path = Path("app.conf");
  WriteText(path, "[MAIN]\nA=1\n");
  const std::string output = Path("out");
  EXPECT_EQ(RunProgram(program, {path, "main", "KEY", "3"}, output, false), 0);
  EXPECT_EQ(ReadText(output), kLockError);
  EXPECT_EQ(ReadText(path), "[MAIN]\nA=1\nKEY0=v0\nKEY1=v1\nKEY2=v2\n");
  EXPECT_FALSE(Exists(Path("install/conf")));
}

}  // namespace
