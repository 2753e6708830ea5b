/*
 * Table tests for the text helpers that read host files: splitting and trimming, integer-like
 * tokens, version tokens, ASCII lowering, and interface names from a /proc/net/dev style listing.
 * A fixture writes that listing into a private temporary directory. ReadInterfaceNamesFrom is then
 * checked on a good file, on missing header lines, on a missing path and on a directory.
 */
#include "hostinfo/host_text_rules.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace hostinfo {
namespace {

using Pieces = std::vector<std::string>;

TEST(SplitText, TrimsPiecesAndDropsEmptyOnes) {
  struct Case {
    const char* text;
    const char* separator;
    Pieces expected;
  };
  // Separators at either end or next to each other leave empty pieces, which are dropped. Each
  // piece loses its surrounding spaces, tabs, carriage returns and newlines, as the second case
  // shows with key, value and more.
  const Case cases[] = {
      {"DISTRIB_ID=Ubuntu\n", "=", {"DISTRIB_ID", "Ubuntu"}},
      {" key \t=\r value = more ", "=", {"key", "value", "more"}},
      {"a==b=", "=", {"a", "b"}},
      {"  no separator here\n", "=", {"no separator here"}},
      {" \t\n", "=", {}},
      {"", ":", {}},
      {".5", ".", {"5"}},
      {"red:ubuntu::suse:", ":", {"red", "ubuntu", "suse"}},
      {"a<>b<c<>", "<>", {"a", "b<c"}},  // the separator is matched as a whole
      {"ubuntu  16.04.7 lts \\n \\l\n", " ", {"ubuntu", "16.04.7", "lts", "\\n", "\\l"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitText(c.text, c.separator), c.expected) << '"' << c.text << '"';
  }
}

TEST(ReadsAsInt, FollowsFormattedIntInput) {
  struct Case {
    const char* text;
    bool reads;
  };
  // These cases match reading an int from a stream. Leading blanks and one sign are accepted, and
  // characters after the digits end the read without failing. A lone sign or a leading letter
  // fails.
  const Case cases[] = {
      {"16", true},       {"2018", true},       {"7update6", true},    {"+3", true}, {"-2", true},
      {"  42", true},     {"v7update6", false}, {"", false},           {"-", false}, {"lts", false},
      {"(maipo)", false}, {"2147483647", true}, {"2147483648", false},  // does not fit an int
  };
  for (const Case& c : cases) EXPECT_EQ(ReadsAsInt(c.text), c.reads) << '"' << c.text << '"';
}

TEST(FindVersionToken, TakesTheFirstTokenOfTheRule) {
  struct Case {
    const char* lower_line;
    bool neokylin_rule;
    const char* token;
  };
  // When the neokylin rule is set, only a v-token is taken, and the numeric 7.2 earlier on the
  // same line is passed over. Without the rule, the v7update6 line yields nothing because no token
  // reads as an int.
  const Case cases[] = {
      {"ubuntu 16.04.7 lts \\n \\l\n", false, "16.04.7"},
      {"red hat enterprise linux server release 7.9 (maipo)\n", false, "7.9"},
      {"amazon linux ami release 2018.03\n", false, "2018.03"},
      {"xenserver release 7.0.0-125380c (xenenterprise)\n", false, "7.0.0-125380c"},
      {"centos linux release 7.9.2009 (core) 8.1\n", false, "7.9.2009"},
      {"debian gnu/linux \\n \\l\n", false, ""},
      {"version .5 beta\n", false, ".5"},  // an empty first piece is dropped, "5" reads
      {"kernel 12abc\n", false, "12abc"},  // trailing characters are allowed
      {"release 9999999999.1\n", false, ""},
      {"neokylin linux advanced server release v7update6\n", true, "v7update6"},
      {"neokylin linux advanced server release v7update6\n", false, ""},
      {"neokylin release 7.2 v7 vx1 v7u2\n", true, "v7u2"},  // needs 3 characters, v, digit
      {"", false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindVersionToken(c.lower_line, c.neokylin_rule), c.token)
        << '"' << c.lower_line << "\" neokylin=" << c.neokylin_rule;
  }
}

TEST(ToLowerBytes, LowersAsciiAndKeepsOtherBytes) {
  EXPECT_EQ(ToLowerBytes("NeoKylin V7Update6 \xC3\x89\n"), "neokylin v7update6 \xC3\x89\n");
}

TEST(ParseInterfaceName, KeepsAliasesAndStopsAtTheColon) {
  struct Case {
    const char* line;
    const char* name;
  };
  // A colon ends the name unless digits and a second colon follow it, and then one alias suffix
  // such as :1 is kept. Digits followed by a space are counters. A non-digit suffix like :x is cut
  // off, and with no colon the first blank ends the name.
  const Case cases[] = {
      {"  eth0:1: 0 0 0\n", "eth0:1"},
      {"  eth0:12345 0 0\n", "eth0"},
      {"    lo:       0       0    0\n", "lo"},
      {"eth1:0\n", "eth1"},
      {"  bond0:12:34: 0\n", "bond0:12"},
      {"  eth2:x: 0\n", "eth2"},
      {"  eth3: 9\n", "eth3"},
      {"\tveth-a 0 0\n", "veth-a"},
      {"   \n", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseInterfaceName(c.line), c.name) << '"' << c.line << '"';
  }
}

class InterfaceNameFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the six X characters and creates the directory. Each test gets its own
    // path, and TearDown removes the single file and then the empty directory.
    char templ[] = "/tmp/raz-netdev-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
  }
  void TearDown() override {
    std::remove(Path().c_str());
    rmdir(dir_.c_str());
  }
  std::string Path() const { return dir_ + "/dev"; }
  void Write(const std::string& text) { std::ofstream(Path()) << text; }

  std::string dir_;
};

constexpr char kHeader[] =
    "Inter-|   Receive                            |  Transmit\n"
    " face |bytes    packets errs drop fifo frame|bytes    packets errs drop fifo colls\n";

TEST_F(InterfaceNameFile, CollectsEveryNameAfterTheHeader) {
  Write(std::string(kHeader) +
        "    lo:     120       2    0    0    0     0      120       2    0    0    0     0\n"
        "  eth0:1: 0 0 0 0 0 0 0 0 0 0 0 0\n"
        "  eth0:12345 0 0 0 0 0 0 0 0 0 0 0\n"
        "  eth1:       0       0    0    0    0     0        0       0    0    0    0     0\n");
  // The set starts non-empty to show that names are added to what the caller passed in, not
  // written over it, and that the result is sorted.
  std::set<std::string> names = {"from-before"};
  EXPECT_EQ(ReadInterfaceNamesFrom(Path().c_str(), names), 0);
  EXPECT_EQ(names, (std::set<std::string>{"eth0", "eth0:1", "eth1", "from-before", "lo"}));
}

TEST_F(InterfaceNameFile, FailsWithoutBothHeaderLines) {
  struct Case {
    const char* label;
    const char* text;
  };
  const Case cases[] = {{"empty", ""}, {"one header line", "Inter-|   Receive\n"}};
  for (const Case& c : cases) {
    Write(c.text);
    std::set<std::string> names;
    // A file with fewer than two header lines gives -1 and adds no name.
    EXPECT_EQ(ReadInterfaceNamesFrom(Path().c_str(), names), -1) << c.label;
    EXPECT_TRUE(names.empty()) << c.label;
  }
}

TEST_F(InterfaceNameFile, FailsWhenTheFileCannotBeRead) {
  std::set<std::string> names;
  EXPECT_EQ(ReadInterfaceNamesFrom(Path().c_str(), names), -1);  // missing
  EXPECT_EQ(ReadInterfaceNamesFrom(dir_.c_str(), names), -1);    // a directory: read error
  // Neither a missing file nor a directory adds any name.
  EXPECT_TRUE(names.empty());
}

}  // namespace
}  // namespace hostinfo
