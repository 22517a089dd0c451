// The log lines, error count and abort behaviour of "Convert" and "Convert All".
#include "conversion/Runs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "common/Error.h"

namespace brisolt {
namespace {

// Collects what a run reports through its hooks: each log line in order, plus an abort flag that
// the game callbacks can set while the run is going.
struct RunLog {
  std::vector<std::string> lines;
  std::atomic<bool> abort{false};
  TRunHooks Hooks() {
    TRunHooks h;
    // The hooks hold this, so a RunLog must outlive every TRunHooks it hands out.
    h.AddLog = [this](const std::string& s) { lines.push_back(s); };
    // The run reads the flag by address, so setting log.abort inside a game's callback is seen at
    // once.
    h.Abort = &abort;
    return h;
  }
};

TEST(RunsTest, FlattenReplacesEveryCrLfPairByOneSpace) {
  EXPECT_EQ(FlattenMessage("File does not exist.\r\n\r\n/x/y.png"), "File does not exist.  /x/y.png");
  // Only the two-character CR LF pair is replaced; a lone CR or LF stays, and a trailing pair
  // becomes one trailing space.
  EXPECT_EQ(FlattenMessage("a\rb\nc\r\n"), "a\rb\nc ");
  EXPECT_EQ(FlattenMessage(""), "");
}

TEST(RunsTest, ConvertLogsNameResultAndSeparator) {
  RunLog ok;
  // A success logs three lines: the name followed by " ...", then "OK", then an empty separator
  // line.
  EXPECT_TRUE(RunConvert("Fish", [] {}, ok.Hooks()));
  EXPECT_EQ(ok.lines, (std::vector<std::string>{"Fish ...", "OK", ""}));

  RunLog failed;
  // The message is flattened before logging, so its "\r\n\r\n" becomes two spaces.
  EXPECT_FALSE(RunConvert("Fish", [] { throw Exception("File hash mismatch.\r\n\r\n/in/a.bin"); },
                          failed.Hooks()));
  EXPECT_EQ(failed.lines,
            (std::vector<std::string>{"Fish ...", "ERROR => File hash mismatch.  /in/a.bin", ""}));
}

TEST(RunsTest, ConvertClearsAStaleAbortFlag) {
  RunLog log;
  // The flag is set before the call; RunConvert clears it, so an abort left over from an earlier
  // run does not stop this one.
  log.abort = true;
  bool ran = false;
  EXPECT_TRUE(RunConvert("A", [&] { ran = true; }, log.Hooks()));
  EXPECT_TRUE(ran);
  EXPECT_FALSE(log.abort);
}

// A failing game is counted and logged but does not stop the run; "1 ERROR(S)" and a blank line
// come before FINISHED.
TEST(RunsTest, ConvertAllWithOneFailureInTheMiddle) {
  RunLog log;
  const std::vector<std::string> names{"One", "Two", "Three"};
  const int errors = RunConvertAll(
      3, [&](int i) { return names[i]; },
      [](int i) {
        if (i == 1) throw Exception("XML load failed");
      },
      log.Hooks());
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"One ...", "OK", "", "Two ...", "ERROR => XML load failed", "",
                                                 "Three ...", "OK", "", "1 ERROR(S)", "", "FINISHED"}));
}

// With no errors, no count line is written.
TEST(RunsTest, ConvertAllWithoutFailuresEndsWithFinishedOnly) {
  RunLog log;
  EXPECT_EQ(RunConvertAll(2, [](int i) { return "G" + std::to_string(i); }, [](int) {}, log.Hooks()), 0);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"G0 ...", "OK", "", "G1 ...", "OK", "", "FINISHED"}));
}

TEST(RunsTest, AbortFailsTheCurrentGameAndSkipsTheRestSilently) {
  RunLog log;
  std::set<int> selected;
  const int errors = RunConvertAll(
      4,
      [&](int i) {
        selected.insert(i);
        return "G" + std::to_string(i);
      },
      [&](int i) {
        if (i == 1) {
          // The current game logs "ERROR => ABORT" and counts as one error; later games are never
          // asked for their names, so selected holds only 0 and 1.
          log.abort = true;  // the user presses "Abort" during the second game
          throw EAbort();
        }
      },
      log.Hooks());
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(selected, (std::set<int>{0, 1}));
  EXPECT_EQ(log.lines, (std::vector<std::string>{"G0 ...", "OK", "", "G1 ...", "ERROR => ABORT", "", "1 ERROR(S)", "",
                                                 "FINISHED"}));
}

// What a front end needs for its end-of-run summary: which games failed with
// which message, and which the abort skipped.
TEST(RunsTest, FailedAndSkippedGamesAreReported) {
  RunLog log;
  std::vector<std::pair<int, std::string>> failed;
  std::vector<int> skipped;
  TRunHooks hooks = log.Hooks();
  // Failures reach this callback with the game's index and flattened message; games left out after
  // an abort go to OnGameSkipped.
  hooks.OnGameFailed = [&](int i, const std::string& m) { failed.emplace_back(i, m); };
  hooks.OnGameSkipped = [&](int i) { skipped.push_back(i); };
  RunConvertAll(
      5, [](int i) { return "G" + std::to_string(i); },
      [&](int i) {
        if (i == 0) throw Exception("File does not exist.\r\n\r\n/in/a.bin");
        if (i == 2) {
          log.abort = true;
          throw EAbort();
        }
      },
      hooks);
  EXPECT_EQ(failed, (std::vector<std::pair<int, std::string>>{{0, "File does not exist.  /in/a.bin"}, {2, "ABORT"}}));
  EXPECT_EQ(skipped, (std::vector<int>{3, 4}));

  failed.clear();
  EXPECT_FALSE(RunConvert("One", [] { throw Exception("bad"); }, hooks));
  // RunConvert reports its single game as index 0.
  EXPECT_EQ(failed, (std::vector<std::pair<int, std::string>>{{0, "bad"}}));
}

TEST(RunsTest, ErrorsOfOtherKindsAreNotSwallowed) {
  RunLog log;
  // A std::logic_error is not turned into an ERROR line; it leaves RunConvert unchanged.
  EXPECT_THROW(RunConvert("A", [] { throw std::logic_error("bug"); }, log.Hooks()), std::logic_error);
}

}  // namespace
}  // namespace brisolt
