/*
 * Checks RunCommand against a real shell and DescribeCommandStatus against raw wait statuses.
 * RunCommand returns true only for exit status 0; when a run fails, it stores the text
 * DescribeCommandStatus builds, which begins with the label passed in.
 */
#include "support/command_runner.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

struct RunCase {
  const char* command;
  bool ok;
  const char* failure;  // null: the out-text must keep its previous value
};

// The empty command is refused without touching the text. kill $$ makes the shell kill itself, so
// that run ends by a signal rather than by an exit.
TEST(RunCommandTest, ReportsEachOutcomeOfARealShell) {
  const RunCase cases[] = {
      {"exit 0", true, nullptr},
      {"echo noise on stderr >&2; true", true, nullptr},
      {"", false, nullptr},
      {"false", false, "uninstall cmd normal termination, exit status = 1"},
      {"exit 3", false, "uninstall cmd normal termination, exit status = 3"},
      {"exit 255", false, "uninstall cmd normal termination, exit status = 255"},
      {"/nonexistent/raz-no-such-command 2>/dev/null", false,
       "uninstall cmd normal termination, exit status = 127"},
      {"kill -TERM $$", false, "uninstall cmd abnormal termination, signal number = 15"},
      {"kill -KILL $$", false, "uninstall cmd abnormal termination, signal number = 9"},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.command);
    // Seeded so that a success, or the refused empty command, can be seen to leave the text alone.
    std::string failure = "previous text";
    EXPECT_EQ(RunCommand(c.command, "uninstall", failure), c.ok);
    EXPECT_EQ(failure, c.failure ? c.failure : "previous text");
  }
}

TEST(RunCommandTest, RunsTheWholeLineThroughTheShell) {
  std::string failure;
  // echo a b | wc -w prints 2, so -eq 3 makes test exit with 1; the pipe and the $( ) only work if
  // the whole line reaches a shell.
  EXPECT_FALSE(RunCommand("test \"$(echo a b | wc -w)\" -eq 3", "count", failure));
  EXPECT_EQ(failure, "count cmd normal termination, exit status = 1");
  failure.clear();
  EXPECT_TRUE(RunCommand("test \"$(echo a b | wc -w)\" -eq 2", "count", failure));
  EXPECT_EQ(failure, "");
}

struct StatusCase {
  int status;
  const char* text;
};

// Each raw value is split as a wait status. 0x0100 has high byte 1 and low byte 0, an exit with
// status 1. 0x008b is signal 11 plus the core flag 0x80. 0x137f has low byte 0x7f, a stop by
// signal 0x13 = 19. 0x00ff is reported as unknown, like the continued status 0xffff.
TEST(DescribeCommandStatusTest, ClassifiesRawStatusesInOrder) {
  const StatusCase cases[] = {
      {0x0000, ""},
      {0x0100, "svc cmd normal termination, exit status = 1"},
      {0x7f00, "svc cmd normal termination, exit status = 127"},
      {0x000f, "svc cmd abnormal termination, signal number = 15"},
      {0x008b, "svc cmd abnormal termination, signal number = 11"},  // with core dump
      {0x0001, "svc cmd abnormal termination, signal number = 1"},
      {0x007e, "svc cmd abnormal termination, signal number = 126"},
      {0x137f, "svc cmd process stopped, signal number = 19"},
      {0x147f, "svc cmd process stopped, signal number = 20"},
      {0xffff, "unknown Error when do svc cmd"},  // "continued"
      {0x00ff, "unknown Error when do svc cmd"},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(DescribeCommandStatus(c.status, 0, "svc"), c.text);
  }
  // A status of -1 means the run itself failed, so the errno passed in is described through
  // strerror instead.
  EXPECT_EQ(DescribeCommandStatus(-1, ENOMEM, "svc"),
            std::string("do svc cmd error: ") + std::strerror(ENOMEM));
}

}  // namespace
