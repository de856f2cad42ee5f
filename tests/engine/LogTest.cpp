// The diagnostic log: history, the file beside the save, and many writers at once.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "engine/Log.h"

namespace g22 {
namespace {

// Declared before the Log in each test that uses it, so the log is destroyed first and the
// directory is removed afterwards. mkdtemp fills in the X's in place, which is why the pattern is
// a writable string.
struct TempDir {
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "g22-log-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string path;
};

// Returns the lines without their newlines. A last line lacking its newline is returned as well,
// so this does not prove that the file ends with one.
std::vector<std::string> FileLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(LogTest, KeepsHistoryInOrder) {
  Log log;
  log.SetEcho(false);
  log.Write("first");
  log.Write("second");
  // Both kinds of line break turn into a space, so one Write stays one entry. Without that, the
  // count of 3 and the indices below would not line up with the calls.
  log.Write("line\nbreak\rinside");
  EXPECT_EQ(log.Count(), 3u);
  EXPECT_EQ(log.Line(0), "first");
  EXPECT_EQ(log.Line(2), "line break inside");
  EXPECT_EQ(log.Line(3), "");
  EXPECT_EQ(log.LinesSince(1), (std::vector<std::string>{"second", "line break inside"}));
  EXPECT_TRUE(log.LinesSince(3).empty());
  EXPECT_TRUE(log.LinesSince(100).empty());
}

// Echo is on from the start, and silencing it affects stderr alone: both lines are still counted
// in the history.
TEST(LogTest, EchoesToStderrUntilSilenced) {
  Log log;
  testing::internal::CaptureStderr();
  log.Write("heard");
  log.SetEcho(false);
  log.Write("not heard");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "heard\n");
  EXPECT_EQ(log.Count(), 2u);
}

TEST(LogTest, FileIsCreatedWithItsDirectoriesAndAppendedAcrossRuns) {
  TempDir dir;
  // Neither saves nor logs exists yet, so opening the log has to create both. Each run sits in its
  // own scope so that the first log is closed before the second opens the same file.
  std::string path = dir.path + "/saves/logs/game.log";
  {
    Log log(path);
    log.SetEcho(false);
    log.Write("run one");
  }
  {
    Log log(path);
    log.SetEcho(false);
    log.Write("run two\nstill run two");
    EXPECT_EQ(log.Count(), 1u);  // history is this run's only
  }
  EXPECT_EQ(FileLines(path), (std::vector<std::string>{"run one", "run two still run two"}));
}

TEST(LogTest, UnopenableFileIsReportedAndLoggingGoesOn) {
  TempDir dir;
  std::ofstream(dir.path + "/blocker") << "a file where a directory should be";
  testing::internal::CaptureStderr();
  Log log(dir.path + "/blocker/game.log");
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(log.Count(), 1u);
  EXPECT_NE(log.Line(0).find("cannot open " + dir.path + "/blocker/game.log"), std::string::npos) << log.Line(0);
  EXPECT_EQ(err, log.Line(0) + "\n");
  log.SetEcho(false);
  log.Write("still here");
  EXPECT_EQ(log.Line(1), "still here");
}

// Eight threads write 400 lines each, 3200 in all. Each line names its writer and number, so it is
// unique, and a tail of 0 to 49 x's varies the length so that mixed or cut lines would not match
// the expected set.
TEST(LogTest, ConcurrentWritersKeepEveryLineWhole) {
  TempDir dir;
  std::string path = dir.path + "/game.log";
  constexpr int kThreads = 8;
  constexpr int kLines = 400;
  {
    Log log(path);
    log.SetEcho(false);
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&log, t] {
        for (int i = 0; i < kLines; ++i) {
          log.Write("writer " + std::to_string(t) + " line " + std::to_string(i) + " " + std::string(i % 50, 'x'));
        }
      });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(log.Count(), static_cast<size_t>(kThreads * kLines));
  }
  std::set<std::string> expected;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kLines; ++i) {
      expected.insert("writer " + std::to_string(t) + " line " + std::to_string(i) + " " + std::string(i % 50, 'x'));
    }
  }
  std::vector<std::string> lines = FileLines(path);
  // The size is compared as well because the set in the next check would hide a line written
  // twice.
  EXPECT_EQ(lines.size(), expected.size());
  EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), expected);
}

TEST(LogTest, PrintableBytesEscapesWhatATerminalWouldMangle) {
  EXPECT_EQ(PrintableBytes("plain key"), "plain key");
  // The explicit length 4 keeps the zero byte, which would otherwise end the string after "a". The
  // backslash is escaped too, so a literal one cannot be mistaken for the start of an escape. In
  // the next check the limit is 4, and the note gives the full length of 70.
  EXPECT_EQ(PrintableBytes(std::string("a\0\xff\\", 4)), "a\\x00\\xff\\x5c");
  EXPECT_EQ(PrintableBytes(std::string(70, 'k'), 4), "kkkk...(70 bytes)");
}

}  // namespace
}  // namespace g22
