/*
 * Tests the process-wide logger helpers: CreateProcessLogger builds a CASLogImpl on
 * Log/zirodavuz.log under the install directory, hands it to the owner slot and then publishes it,
 * while LogTo writes through whichever pointer it gets and returns false for null. The owner and
 * published slots outlive each test, so TearDown closes the owned logger's sink and clears the
 * owner, which also clears the published pointer.
 */
#include "component/process_logger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "component/cas_log_impl.h"
#include "temp_dir.h"

namespace {

// The logger references are process-wide: every test leaves them empty again, with the sink
// detached from the logging core.
class ProcessLoggerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (IASLog* logger = GetOwnedLogger()) logger->Close();
    SetLoggerOwner(nullptr);
  }

  TempDir dir_;
};

TEST_F(ProcessLoggerTest, CreatesOpensAndPublishesTheLogger) {
  EXPECT_EQ(GetPublishedLogger(), nullptr);
  ASSERT_TRUE(CreateProcessLogger(dir_.path()));

  IASLog* published = GetPublishedLogger();
  ASSERT_NE(published, nullptr);
  EXPECT_EQ(published, GetOwnedLogger());
  EXPECT_EQ(published, GetLoggerOwner().get());

  auto* logger = dynamic_cast<CASLogImpl*>(published);
  ASSERT_NE(logger, nullptr);
  EXPECT_EQ(logger->threshold(), AS_LOG_DIAGNOSE);
  EXPECT_EQ(logger->rotation_size(), 1048576u);

  const std::string path = dir_ / "Log/zirodavuz.log";
  EXPECT_EQ(FileSize(path), 0);
  EXPECT_EQ(FileMode(path), 0644);
  // Diagnose passes because the created logger's threshold is AS_LOG_DIAGNOSE.
  EXPECT_TRUE(LogTo(GetPublishedLogger(), AS_LOG_DIAGNOSE, "value %d of %s", 5, "five"));
  EXPECT_TRUE(LogTo(GetOwnedLogger(), AS_LOG_ERROR, "through the owner"));
  EXPECT_FALSE(LogTo(GetPublishedLogger(), AS_LOG_NONE, "never"));

  const std::vector<std::string> lines = ReadFileLines(path);
  ASSERT_EQ(lines.size(), 2u);
  // Cutting the 26-character stamp leaves " [level] message".
  EXPECT_EQ(lines[0].substr(26), " [diagnose] value 5 of five");
  EXPECT_EQ(lines[1].substr(26), " [error] through the owner");
}

TEST_F(ProcessLoggerTest, MessagesWithoutALoggerAreSkipped) {
  ASSERT_EQ(GetPublishedLogger(), nullptr);
  EXPECT_FALSE(LogTo(GetPublishedLogger(), AS_LOG_ERROR, "nowhere %d", 1));
  EXPECT_FALSE(LogTo(GetOwnedLogger(), AS_LOG_ERROR, "nowhere"));
}

TEST_F(ProcessLoggerTest, OverlongInstallDirectoryIsRefused) {
  const std::string install = dir_.path() + "/" + std::string(1100, 'd');
  // Creation fails, yet the owner already holds the new logger; only publishing is skipped.
  EXPECT_FALSE(CreateProcessLogger(install));
  EXPECT_EQ(GetPublishedLogger(), nullptr);
  EXPECT_NE(GetOwnedLogger(), nullptr) << "the owner holds the logger as soon as it exists";
}

TEST_F(ProcessLoggerTest, ReplacingTheOwnerNeverLeavesThePublishedLoggerDangling) {
  ASSERT_TRUE(CreateProcessLogger(dir_.path()));
  IASLog* first = GetPublishedLogger();
  ASSERT_NE(first, nullptr);
  first->Close();

  ASSERT_TRUE(CreateProcessLogger(dir_.path()));
  EXPECT_NE(GetPublishedLogger(), nullptr);
  EXPECT_EQ(GetPublishedLogger(), GetOwnedLogger());

  // Replacing the owner without publishing clears the published pointer.
  GetOwnedLogger()->Close();
  SetLoggerOwner(std::make_shared<CASLogImpl>());
  EXPECT_EQ(GetPublishedLogger(), nullptr);
}

}  // namespace
