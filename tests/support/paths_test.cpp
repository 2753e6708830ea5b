/*
 * Tests the path helpers declared in support/paths.h: string joining and splitting, type tests,
 * removal, directory creation, moving, copying, whole-file reads, encoding conversion, path
 * resolution and the executable's own location. Fixture tests each work in a fresh directory with
 * the umask pinned to 022, so an expected mode such as 0755 is 0777 less 022. Tests of the
 * executable's location copy the probe program into that directory, run it through popen with a
 * mode word, and parse its key=value lines. Exit status 77 from the probe means the host refused a
 * namespace or chroot, and the test is skipped.
 */
#include "support/paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/unique_handles.h"

namespace {

namespace stdfs = std::filesystem;

// A fresh directory per test (its real path, so results of realpath compare equal), removed
// afterwards, with the umask pinned so created modes are predictable.
class PathsTest : public ::testing::Test {
 protected:
  // mkdtemp rewrites the trailing XXXXXX in place, which is why the pattern is a mutable string
  // and its data() is passed.
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "raz_paths_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    char real[PATH_MAX];
    ASSERT_NE(::realpath(pattern.c_str(), real), nullptr);
    dir_ = real;
    // umask returns the previous mask, kept so TearDown can restore it; with 022, a request for
    // 0777 yields 0755.
    old_umask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(old_umask_);
    std::error_code ignored;
    // The error_code overload never throws, so a failed cleanup is ignored rather than failing the
    // test.
    stdfs::remove_all(dir_, ignored);
  }

  // Plain concatenation: `name` may hold slashes such as "x/y/z", and a trailing slash in it is
  // kept.
  std::string At(const std::string& name) const { return dir_ + "/" + name; }

  // A failing ASSERT here returns only from this helper; the calling test keeps running. The inner
  // scope closes the stream before chmod.
  static void Write(const std::string& path, const std::string& content, mode_t mode = 0644) {
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << content;
      ASSERT_TRUE(out.good()) << path;
    }
    // chmod sets the mode exactly, ignoring the umask, so a source can be given bits such as 04755
    // as written.
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
  }
  // A missing file reads as an empty string, not as an error.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // lstat, so a link reports its own mode; 07777 keeps permission, set-id and sticky bits, and 0
  // means the path is missing.
  static mode_t ModeOf(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
  }
  // lstat, so a dangling link still counts as present.
  static bool Lexists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
  }

  // The kinds of path the type tests and removals are checked against.
  void MakeZoo() {
    Write(At("file"), "content");
    ASSERT_EQ(::mkdir(At("dir").c_str(), 0755), 0);
    Write(At("dir/inner"), "inner");
    // Link targets are absolute paths from At, so they resolve wherever the link is read from.
    ASSERT_EQ(::symlink(At("file").c_str(), At("link_file").c_str()), 0);
    ASSERT_EQ(::symlink(At("dir").c_str(), At("link_dir").c_str()), 0);
    ASSERT_EQ(::symlink(At("nowhere").c_str(), At("dangling").c_str()), 0);
    ASSERT_EQ(::mkfifo(At("fifo").c_str(), 0644), 0);
  }

  std::string dir_;
  mode_t old_umask_ = 0;
};

// One PathJoin expectation: base and tail in, expected joined string out.
struct JoinCase {
  const char* base;
  const char* tail;
  const char* joined;
};

TEST(PathSplitting, PathJoinPutsExactlyOneSlashBetween) {
  // Slashes at the join point collapse to exactly one, while slashes elsewhere stay ("a//b" is
  // kept); an empty base still gets a leading slash ("" + "x" gives "/x") and an empty tail leaves
  // a trailing one.
  const JoinCase cases[] = {
      {"/opt/vuvuvavud/", "conf/a.conf", "/opt/vuvuvavud/conf/a.conf"},
      {"/opt/vuvuvavud", "/conf/a.conf", "/opt/vuvuvavud/conf/a.conf"},
      {"/opt/vuvuvavud/", "/conf/x", "/opt/vuvuvavud/conf/x"},
      {"/opt///", "///x", "/opt/x"},
      {"", "x", "/x"},
      {"a", "", "a/"},
      {"", "", "/"},
      {"/", "/", "/"},
      {"a//b", "c//d/", "a//b/c//d/"},
  };
  for (const JoinCase& c : cases) {
    EXPECT_EQ(PathJoin(c.base, c.tail), c.joined) << '"' << c.base << "\" + \"" << c.tail << '"';
  }
}

struct SplitCase {
  const char* path;
  const char* file_name;
  const char* parent;
};

TEST(PathSplitting, FileNameAndParentFollowTheirRules) {
  // A path without a slash has neither a file name nor a parent ("b.log" gives ""); trailing
  // slashes give an empty file name and are all dropped from the parent ("/opt/a/b///" gives
  // "/opt/a"); whitespace before the last slash is trimmed from the parent ("dir \t/x" gives
  // "dir"), and " /x" gives "".
  const SplitCase cases[] = {
      {"", "", ""},
      {"b.log", "", ""},
      {"a", "", ""},
      {"/a/", "", ""},
      {"/a", "a", ""},
      {"/a/b.log", "b.log", "/a"},
      {"/opt/a/b", "b", "/opt/a"},
      {"/opt/a/b/", "", "/opt/a"},
      {"/opt/a/b///", "", "/opt/a"},
      {"///", "", "/"},
      {"/", "", "/"},
      {"a//b", "b", "a/"},
      {"dir /x", "x", "dir"},
      {"dir \t\r\n\v\f/x", "x", "dir"},
      {" /x", "x", ""},
      {"a b/c d", "c d", "a b"},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(GetFileName(c.path), c.file_name) << '"' << c.path << '"';
    EXPECT_EQ(GetParentDirectory(c.path), c.parent) << '"' << c.path << '"';
  }
}

TEST_F(PathsTest, TypeTestsLookAtThePathItselfExceptIsExecutable) {
  MakeZoo();
  Write(At("tool"), "#!/bin/sh\n", 0755);
  ASSERT_EQ(::symlink(At("tool").c_str(), At("link_tool").c_str()), 0);
  struct Case {
    const char* name;
    bool exists, directory, regular, executable;
  };
  // A link of any kind, even dangling, counts as existing and as a regular file but never as a
  // directory; only IsExecutable follows it, so link_dir and link_tool are executable and dangling
  // is not. A directory counts as executable.
  const Case cases[] = {
      {"file", true, false, true, false},      {"dir", true, true, false, true},
      {"link_file", true, false, true, false}, {"link_dir", true, false, true, true},
      {"dangling", true, false, true, false},  {"fifo", true, false, false, false},
      {"missing", false, false, false, false}, {"tool", true, false, true, true},
      {"link_tool", true, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PathExists(At(c.name)), c.exists);
    EXPECT_EQ(IsDirectory(At(c.name)), c.directory);
    EXPECT_EQ(IsRegularFile(At(c.name)), c.regular);
    EXPECT_EQ(IsExecutable(At(c.name)), c.executable);
  }
}

TEST_F(PathsTest, RemoveFileRemovesFilesAndLinksButNeverTheirTargets) {
  struct Case {
    const char* name;
    bool result;
    bool left;
  };
  // A missing path counts as removed; a directory and a fifo are refused and stay. Links precede
  // "file" so their targets can be checked after each removal.
  const Case cases[] = {
      {"link_file", true, false}, {"link_dir", true, false}, {"dangling", true, false},
      {"missing", true, false},   {"dir", false, true},      {"fifo", false, true},
      {"file", true, false},
  };
  MakeZoo();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RemoveFile(At(c.name)), c.result);
    EXPECT_EQ(Lexists(At(c.name)), c.left);
    // "file" comes last, so every earlier removal must have left the link targets alone.
    if (std::strcmp(c.name, "file") != 0) {
      EXPECT_EQ(Read(At("file")), "content");
    }
    // No removal, not even of link_dir, may reach into the directory behind it.
    EXPECT_EQ(Read(At("dir/inner")), "inner");
  }
}

TEST_F(PathsTest, RemoveDirectoryTreeRemovesOnlyRealDirectoriesAndNotThroughLinks) {
  MakeZoo();
  // A tree holding links to things outside it: the links go, their targets stay.
  ASSERT_EQ(::mkdir(At("tree").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(At("tree/sub").c_str(), 0700), 0);
  Write(At("tree/sub/f"), "x");
  ASSERT_EQ(::symlink(At("dir").c_str(), At("tree/sub/to_dir").c_str()), 0);
  ASSERT_EQ(::symlink(At("file").c_str(), At("tree/to_file").c_str()), 0);
  struct Case {
    const char* name;
    bool result;
    bool left;
  };
  // Anything that is not a real directory, including a link to one, is refused and kept; a missing
  // path counts as success. "tree" goes last and holds links pointing outside it.
  const Case cases[] = {
      {"link_dir", false, true}, {"file", false, true},    {"dangling", false, true},
      {"fifo", false, true},     {"missing", true, false}, {"tree", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RemoveDirectoryTree(At(c.name)), c.result);
    EXPECT_EQ(Lexists(At(c.name)), c.left);
  }
  // Removing "tree" deleted its links without following them, so both targets survive.
  EXPECT_EQ(Read(At("dir/inner")), "inner");
  EXPECT_EQ(Read(At("file")), "content");
  // The real directory is removed only after the checks above.
  EXPECT_TRUE(RemoveDirectoryTree(At("dir")));
  EXPECT_FALSE(Lexists(At("dir")));
}

TEST_F(PathsTest, CreateDirectoriesMakesTheWholeChainWithTheModeLessUmask) {
  const std::string deep = At("x/y/z");
  // 0777 less the pinned umask 022 gives 0755 at every level made.
  EXPECT_TRUE(CreateDirectories(deep, 0777));
  for (const char* name : {"x", "x/y", "x/y/z"}) {
    EXPECT_TRUE(IsDirectory(At(name))) << name;
    EXPECT_EQ(ModeOf(At(name)), 0755u) << name;
  }
  // Existing directories, trailing slashes and a directory reached through a link all count.
  EXPECT_TRUE(CreateDirectories(deep, 0755));
  // A trailing slash is accepted; 0700 less 022 stays 0700.
  EXPECT_TRUE(CreateDirectories(At("x/y/w/"), 0700));
  EXPECT_EQ(ModeOf(At("x/y/w")), 0700u);
  ASSERT_EQ(::symlink(At("x").c_str(), At("lx").c_str()), 0);
  // lx is a link to x, so the new directory appears as x/v.
  EXPECT_TRUE(CreateDirectories(At("lx/v"), 0755));
  EXPECT_TRUE(IsDirectory(At("x/v")));
  EXPECT_FALSE(CreateDirectories("", 0755));
}

TEST_F(PathsTest, CreateDirectoriesWorksRelativeToTheWorkingDirectory) {
  char previous[PATH_MAX];
  ASSERT_NE(::getcwd(previous, sizeof(previous)), nullptr);
  // The working directory is process-wide; results are gathered first and it is restored before
  // any ASSERT can return early and leave the process elsewhere.
  ASSERT_EQ(::chdir(dir_.c_str()), 0);
  const bool made = CreateDirectories("a/b/c", 0755);
  // The temporary stream writes "x" into f in the current directory; converting it to bool checks
  // that the write succeeded.
  const bool file_made = static_cast<bool>(std::ofstream("f") << "x");
  const bool over_file = CreateDirectories("f/b", 0755);
  ASSERT_EQ(::chdir(previous), 0);
  EXPECT_TRUE(made);
  EXPECT_TRUE(IsDirectory(At("a/b/c")));
  ASSERT_TRUE(file_made);
  EXPECT_FALSE(over_file);
}

TEST_F(PathsTest, CreateDirectoriesFailsBelowAFileAndKeepsWhatItMade) {
  Write(At("a"), "not a directory");
  // Nothing may be created under the plain file a.
  EXPECT_FALSE(CreateDirectories(At("a/b/c"), 0755));
  EXPECT_FALSE(Lexists(At("a/b")));
  EXPECT_EQ(Read(At("a")), "not a directory");
  // The first level is made, then the over-long name fails: the first level stays.
  const std::string too_long(NAME_MAX + 1, 'n');
  EXPECT_FALSE(CreateDirectories(At("made/" + too_long), 0755));
  EXPECT_TRUE(IsDirectory(At("made")));
}

TEST_F(PathsTest, MoveFileCreatesTheParentAndReplacesTheDestination) {
  Write(At("src"), "moved");
  // Both missing parents are created; under umask 022 they come out 0755.
  EXPECT_TRUE(MoveFile(At("src"), At("new/dir/f")));
  EXPECT_FALSE(Lexists(At("src")));
  EXPECT_EQ(Read(At("new/dir/f")), "moved");
  EXPECT_EQ(ModeOf(At("new")), 0755u);
  EXPECT_EQ(ModeOf(At("new/dir")), 0755u);

  Write(At("src2"), "second");
  // An existing destination is replaced.
  EXPECT_TRUE(MoveFile(At("src2"), At("new/dir/f")));
  EXPECT_EQ(Read(At("new/dir/f")), "second");

  EXPECT_FALSE(MoveFile(At("missing"), At("new/dir/g")));
  Write(At("blocker"), "file");
  Write(At("src3"), "third");
  // A destination below a plain file fails, and the source keeps its content.
  EXPECT_FALSE(MoveFile(At("src3"), At("blocker/f")));
  EXPECT_EQ(Read(At("src3")), "third");
}

TEST_F(PathsTest, MoveFileAcrossFileSystemsFailsAndKeepsTheSource) {
  struct stat here, shm;
  // Equal st_dev means /dev/shm is on the same file system, so a cross-device move cannot be
  // tested here.
  if (::stat(dir_.c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 ||
      here.st_dev == shm.st_dev) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  std::string other = "/dev/shm/raz_paths_XXXXXX";
  ASSERT_NE(::mkdtemp(other.data()), nullptr);
  Write(At("src"), "stays");
  // Results are captured and the /dev/shm directory removed before checking, since TearDown cleans
  // only dir_.
  const bool moved = MoveFile(At("src"), other + "/f");
  const bool arrived = Lexists(other + "/f");
  std::error_code ignored;
  stdfs::remove_all(other, ignored);
  EXPECT_FALSE(moved);
  EXPECT_FALSE(arrived);
  EXPECT_EQ(Read(At("src")), "stays");
}

TEST_F(PathsTest, CopyFileCreatesWithSourceBitsAndKeepsAnExistingDestinationsBits) {
  // The embedded NUL with an explicit length 11 shows the copy is byte-exact rather than
  // string-based.
  Write(At("src"), std::string("new\0content", 11), 0750);
  EXPECT_TRUE(CopyFile(At("src"), At("out/sub/copy")));
  EXPECT_EQ(Read(At("out/sub/copy")), std::string("new\0content", 11));
  // 0750 has no bit that umask 022 clears, so the new file shows exactly the source bits.
  EXPECT_EQ(ModeOf(At("out/sub/copy")), 0750u);
  EXPECT_EQ(ModeOf(At("out/sub")), 0755u);
  EXPECT_EQ(Read(At("src")), std::string("new\0content", 11));

  // Replacing: a longer file shrinks to the source, and the destination's bits stay its own.
  Write(At("existing"), "a much longer old content", 0600);
  Write(At("readonly_src"), "short", 0444);
  // A read-only 0444 source can still be read and copied.
  EXPECT_TRUE(CopyFile(At("readonly_src"), At("existing")));
  EXPECT_EQ(Read(At("existing")), "short");
  EXPECT_EQ(ModeOf(At("existing")), 0600u);
}

TEST_F(PathsTest, CopyFileGivesANewDestinationTheSourcePermissionBitsLessTheUmask) {
  struct Case {
    mode_t source;
    mode_t umask;
    mode_t created;
  };
  // Each created mode is the source bits less the umask: 0666 less 022 gives 0644, 0444 less 077
  // gives 0400, 0555 less 027 gives 0550.
  const Case cases[] = {
      {0644, 022, 0644}, {0666, 022, 0644},  {0444, 077, 0400},
      {0555, 027, 0550}, {04755, 022, 0755},  // set-id bits are not permission bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.source << " umask " << c.umask);
    // Both files go first, so dst is always newly created and takes the computed bits instead of
    // keeping old ones.
    RemoveFile(At("src"));
    RemoveFile(At("dst"));
    Write(At("src"), "bits", c.source);
    ::umask(c.umask);
    const bool copied = CopyFile(At("src"), At("dst"));
    ::umask(022);
    EXPECT_TRUE(copied);
    EXPECT_EQ(ModeOf(At("dst")), c.created);
    EXPECT_EQ(Read(At("dst")), "bits");
  }
}

TEST_F(PathsTest, CopyFileOntoItselfFailsWithoutLosingTheContent) {
  Write(At("self"), "keep me");
  ASSERT_EQ(::symlink(At("self").c_str(), At("alias").c_str()), 0);
  EXPECT_FALSE(CopyFile(At("self"), At("self")));
  // alias resolves to self, so a copy through differing path strings must also be refused.
  EXPECT_FALSE(CopyFile(At("alias"), At("self")));
  EXPECT_EQ(Read(At("self")), "keep me");
}

TEST_F(PathsTest, CopyFileFollowsASourceLinkAndFailsOnWhatItCannotCopy) {
  Write(At("target"), "through the link");
  ASSERT_EQ(::symlink(At("target").c_str(), At("link").c_str()), 0);
  EXPECT_TRUE(CopyFile(At("link"), At("copy")));
  EXPECT_EQ(Read(At("copy")), "through the link");
  // lstat of a link on Linux reports 0777, so 0644 shows a regular file was written.
  EXPECT_EQ(ModeOf(At("copy")), 0644u);  // a regular file, not a link

  ASSERT_EQ(::mkdir(At("dir").c_str(), 0755), 0);
  ASSERT_EQ(::symlink(At("nowhere").c_str(), At("dangling").c_str()), 0);
  Write(At("blocker"), "file");
  ASSERT_EQ(::mkfifo(At("fifo").c_str(), 0644), 0);
  struct Case {
    const char* source;
    const char* destination;
  };
  // Missing and dangling sources, a directory as source or destination, a destination below a
  // file, and a fifo on either side all fail.
  const Case cases[] = {
      {"missing", "c1"},        {"dangling", "c2"}, {"dir", "c3"},      {"target", "dir"},
      {"target", "blocker/c4"}, {"fifo", "c5"},     {"target", "fifo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " -> " + c.destination);
    EXPECT_FALSE(CopyFile(At(c.source), At(c.destination)));
  }
  // Failed copies leave no destination behind; "dir" and "fifo" existed before and must keep their
  // type.
  for (const char* name : {"c1", "c2", "c3", "c5"}) EXPECT_FALSE(Lexists(At(name))) << name;
  EXPECT_TRUE(IsDirectory(At("dir")));
}

TEST_F(PathsTest, ReadWholeFileReturnsExactBytesOfRegularFilesOnly) {
  MakeZoo();
  const std::string binary("\x00\x01\xff zero\x00tail", 12);
  Write(At("binary"), binary);
  Write(At("empty"), "");

  // count starts at 99 to show it is always overwritten, with 0 on failure.
  size_t count = 99;
  SharedBuffer data = ReadWholeFile(At("binary"), count);
  ASSERT_TRUE(data);
  ASSERT_EQ(count, binary.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.get()), count), binary);

  count = 99;
  // An empty file still gives a non-null buffer, with count 0.
  EXPECT_TRUE(ReadWholeFile(At("empty"), count));
  EXPECT_EQ(count, 0u);

  // Only regular files are read; a link is refused even when it points at one.
  for (const char* name : {"link_file", "link_dir", "dangling", "dir", "fifo", "missing"}) {
    SCOPED_TRACE(name);
    count = 99;
    EXPECT_FALSE(ReadWholeFile(At(name), count));
    EXPECT_EQ(count, 0u);
  }
}

TEST_F(PathsTest, ReadWholeFileOfAFileLargerThanOnePage) {
  std::string big(1 << 20, '\0');
  // 251 is prime and 131 is not a multiple of it, so the pattern repeats every 251 bytes; since
  // 4096 is not a multiple of 251, data read at the wrong page offset would not match.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 % 251);
  Write(At("big"), big);
  size_t count = 0;
  SharedBuffer data = ReadWholeFile(At("big"), count);
  ASSERT_TRUE(data);
  ASSERT_EQ(count, big.size());
  EXPECT_EQ(std::memcmp(data.get(), big.data(), count), 0);
}

struct EncodingCase {
  const char* label;
  std::string input;
  const char* from;
  const char* to;
  bool ok;
  std::string output;
};

TEST(ConvertEncodingTest, ConvertsUtf16BigEndianInOneStepOrFailsWhole) {
  // Each case names its input, both encodings, whether conversion succeeds and the exact output;
  // odd lengths, surrogate halves and an unknown encoding name all fail, while empty input
  // succeeds with no bytes.
  const EncodingCase cases[] = {
      {"A", std::string("\x00\x41", 2), "UTF-16BE", "UTF-8", true, "A"},
      {"odd length", std::string("\x00\x41\x00", 3), "UTF-16BE", "UTF-8", false, ""},
      {"single byte", std::string("\x41", 1), "UTF-16BE", "UTF-8", false, ""},
      {"two bytes out", std::string("\x00\xe9", 2), "UTF-16BE", "UTF-8", true, "\xc3\xa9"},
      {"three bytes out", std::string("\x4e\x2d\x65\x87", 4), "UTF-16BE", "UTF-8", true,
       "\xe4\xb8\xad\xe6\x96\x87"},
      {"surrogate pair", std::string("\xd8\x3d\xde\x00", 4), "UTF-16BE", "UTF-8", true,
       "\xf0\x9f\x98\x80"},
      {"half a surrogate pair", std::string("\xd8\x3d", 2), "UTF-16BE", "UTF-8", false, ""},
      {"lone low surrogate", std::string("\xde\x00\x00\x41", 4), "UTF-16BE", "UTF-8", false, ""},
      {"unknown encoding", std::string("\x00\x41", 2), "NO-SUCH-CODE", "UTF-8", false, ""},
      {"empty input", std::string(), "UTF-16BE", "UTF-8", true, ""},
  };
  for (const EncodingCase& c : cases) {
    SCOPED_TRACE(c.label);
    // 99 shows count is reset to 0 on failure.
    size_t count = 99;
    SharedBuffer out = ConvertEncoding(c.input.data(), c.input.size(), c.from, c.to, count);
    EXPECT_EQ(static_cast<bool>(out), c.ok);
    if (!c.ok) {
      EXPECT_EQ(count, 0u);
      continue;
    }
    ASSERT_TRUE(out);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.get()), count), c.output);
    // The block is zero-filled past the output, so it also reads as a terminated string.
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(out.get())), count);
  }
}

TEST_F(PathsTest, ResolvePathResolvesLinksAndDotsOrLeavesTheOutputAlone) {
  ASSERT_EQ(::mkdir(At("real").c_str(), 0755), 0);
  Write(At("real/f"), "x");
  // The relative target "real" is taken against the link's own directory.
  ASSERT_EQ(::symlink("real", At("alias").c_str()), 0);
  std::string resolved = "unchanged";
  // The link is resolved before "..", so "alias/.." leads back to dir_ and the result is real/f.
  EXPECT_TRUE(ResolvePath(At("alias/../alias/./f"), resolved));
  EXPECT_EQ(resolved, At("real/f"));
  resolved = "unchanged";
  // A missing last component fails and leaves the output untouched.
  EXPECT_FALSE(ResolvePath(At("alias/missing"), resolved));
  EXPECT_EQ(resolved, "unchanged");
}

TEST(TimeStampFormatTest, IsTheLocalDateTimeFormat) {
  EXPECT_STREQ(kTimeStampFormat, "%Y-%m-%d %H:%M:%S");
}

TEST(InstallDirectoryTest, IsTheResolvedExecutableDirectoryWithATrailingSlash) {
  std::string self;
  ASSERT_TRUE(ResolvePath("/proc/self/exe", self));
  // rfind('/') + 1 keeps the slash, so "/a/b/test" gives "/a/b/".
  const std::string expected = self.substr(0, self.rfind('/') + 1);
  EXPECT_EQ(GetInstallDirectory(), expected);
  // A second call must give the same answer.
  EXPECT_EQ(GetInstallDirectory(), expected);
}

// Runs a copy of the probe program named razuzirovoruza in the test directory and collects its
// key=value lines.
class ExecutableProbeTest : public PathsTest {
 protected:
  void SetUp() override {
    PathsTest::SetUp();
    probe_ = At("razuzirovoruza");
    // The copy lives in the test directory, so the probe can delete itself or chroot around it
    // without touching the built binary.
    stdfs::copy_file(RAZ_PATHS_PROBE, probe_);
  }

  // Returns the probe's exit status; fills `values` from its output.
  int Run(const std::string& arguments, std::map<std::string, std::string>& values) {
    // The command goes through the shell; the probe path is single-quoted so spaces in the
    // temporary path do not split it.
    UniquePipe pipe(::popen(("'" + probe_ + "' " + arguments).c_str(), "r"));
    if (!pipe) return -1;
    char line[8192];
    while (std::fgets(line, sizeof(line), pipe.get()) != nullptr) {
      std::string text(line);
      if (!text.empty() && text.back() == '\n') text.pop_back();
      const std::string::size_type eq = text.find('=');
      // Lines without '=' are ignored, and a later line with the same key overwrites an earlier
      // one.
      if (eq != std::string::npos) values[text.substr(0, eq)] = text.substr(eq + 1);
    }
    // pclose returns a wait status; a probe killed by a signal yields -1 instead of an exit code.
    const int status = ::pclose(pipe.release());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string probe_;
};

TEST_F(ExecutableProbeTest, ReportsItsOwnLocation) {
  std::map<std::string, std::string> v;
  ASSERT_EQ(Run("plain", v), 0);
  // install ends in a slash, while dir does not.
  EXPECT_EQ(v["install"], dir_ + "/");
  EXPECT_EQ(v["path"], probe_);
  EXPECT_EQ(v["dir"], dir_);
}

TEST_F(ExecutableProbeTest, DeletedExecutableFallsBackOnlyForTheInstallDirectory) {
  std::map<std::string, std::string> v;
  ASSERT_EQ(Run("delete-self", v), 0) << v["skip"];
  // With its file gone, only install switches to the default; path is the kernel's link text with
  // " (deleted)", and dir is that text's parent, still dir_.
  EXPECT_EQ(v["install"], "/opt/vuvuvavud/");
  EXPECT_EQ(v["path"], probe_ + " (deleted)");
  EXPECT_EQ(v["dir"], dir_);
}

TEST_F(ExecutableProbeTest, InstallDirectoryStaysCachedAfterTheExecutableIsDeleted) {
  std::map<std::string, std::string> v;
  ASSERT_EQ(Run("cache-then-delete", v), 0) << v["skip"];
  // install was asked once before the deletion, so the earlier answer is returned.
  EXPECT_EQ(v["install"], dir_ + "/");
}

TEST_F(ExecutableProbeTest, InstallDirectoryIsRetriedWhileItCannotBeResolved) {
  std::map<std::string, std::string> v;
  ASSERT_EQ(Run("retry", v), 0) << v["skip"];
  // A default is not kept: once the marker file makes the link resolve, install is worked out
  // again.
  EXPECT_EQ(v["before"], "/opt/vuvuvavud/");
  EXPECT_EQ(v["after"], dir_ + "/");
}

TEST_F(ExecutableProbeTest, ExecutableDirectlyBelowTheRootIsItsOwnDirectory) {
  std::map<std::string, std::string> v;
  const int status = Run("chroot '" + dir_ + "'", v);
  if (status == 77) GTEST_SKIP() << v["skip"];
  ASSERT_EQ(status, 0);
  // With the executable one level below the root, dir comes back equal to the full path while
  // install is "/".
  EXPECT_EQ(v["path"], "/razuzirovoruza");
  EXPECT_EQ(v["dir"], "/razuzirovoruza");
  EXPECT_EQ(v["install"], "/");
}

TEST_F(ExecutableProbeTest, UnreadableLinkGivesTheDefaults) {
  std::map<std::string, std::string> v;
  const int status = Run("chroot-noproc '" + dir_ + "'", v);
  if (status == 77) GTEST_SKIP() << v["skip"];
  ASSERT_EQ(status, 0);
  // Without /proc the executable's link cannot be read, so all three answers are the defaults
  // under /opt/vuvuvavud/.
  EXPECT_EQ(v["path"], "/opt/vuvuvavud/razuzirovoruza");
  EXPECT_EQ(v["dir"], "/opt/vuvuvavud/");
  EXPECT_EQ(v["install"], "/opt/vuvuvavud/");
}

}  // namespace
