// The log lines, error count, order and cancel behaviour of "Convert" and
// "Convert All".
#include "runs/Runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "RecordingReporter.h"
#include "common/Error.h"

namespace brisolt {
namespace {

// OneLineMessage replaces only the exact two-character CR LF pair with one space, so "\r\n\r\n"
// turns into two spaces, while a lone CR or LF is left as it is.
TEST(RunsTest, FlattenReplacesEveryCrLfPairByOneSpace) {
  EXPECT_EQ(OneLineMessage("File does not exist.\r\n\r\n/x/y.png"), "File does not exist.  /x/y.png");
  EXPECT_EQ(OneLineMessage("a\rb\nc\r\n"), "a\rb\nc ");
  EXPECT_EQ(OneLineMessage(""), "");
}

// RunConvert frames one game's work: a "<name> ..." header, whatever the work logs, "OK" and an
// empty separator line, and it returns true.
TEST(RunsTest, ConvertLogsNameResultAndSeparator) {
  TRecordingReporter ok;
  EXPECT_TRUE(RunConvert(
      "Fish", [](TReporter& R) { R.Log("fish.bin => 10 bytes"); }, ok));
  EXPECT_EQ(ok.Lines, (std::vector<std::string>{"Fish ...", "fish.bin => 10 bytes", "OK", ""}));

  // When the work throws an Exception, RunConvert returns false and writes "ERROR => " plus the
  // flattened message where "OK" would be, still followed by the separator.
  TRecordingReporter failed;
  EXPECT_FALSE(RunConvert(
      "Fish", [](TReporter&) { throw Exception("File hash mismatch.\r\n\r\n/in/a.bin"); }, failed));
  EXPECT_EQ(failed.Lines, (std::vector<std::string>{"Fish ...", "ERROR => File hash mismatch.  /in/a.bin", ""}));
}

TEST(RunsTest, LinesReachTheReporterWithControlCharactersEscaped) {
  TRecordingReporter log;
  // The game name and the logged lines are both escaped, so the bell byte comes out as the text
  // \x07 and ESC as \x1b. One game with no failure ends with "FINISHED" and no count line.
  RunConvertAll(
      1, [](int) { return std::string("Bell\a"); }, [](int, TReporter& R) { R.Log("esc\x1b[2J"); }, 1, log);
  EXPECT_EQ(log.Lines, (std::vector<std::string>{"Bell\\x07 ...", "esc\\x1b[2J", "OK", "", "FINISHED"}));
}

TEST(RunsTest, ConvertAllWithOneFailureInTheMiddle) {
  // Run with one job and with two, the log is the same, which shows the output is put back in list
  // order whatever the worker count.
  for (const int jobs : {1, 2}) {
    SCOPED_TRACE(jobs);
    TRecordingReporter log;
    const std::vector<std::string> names{"One", "Two", "Three"};
    // The return value is the number of games that failed: here only game 1.
    const int errors = RunConvertAll(
        3, [&](int i) { return names[i]; },
        [](int i, TReporter&) {
          if (i == 1) throw Exception("XML load failed");
        },
        jobs, log);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(log.Lines, (std::vector<std::string>{"One ...", "OK", "", "Two ...", "ERROR => XML load failed", "",
                                                   "Three ...", "OK", "", "1 ERROR", "", "FINISHED"}));
  }
}

// The count line after the games: failures and aborted games counted apart,
// in plain plurals.
TEST(RunsTest, CountLineCountsErrorsAndAbortedGamesApart) {
  // One case describes a whole run: what each game does, the error count RunConvertAll must return
  // and the count line it must write.
  struct TCase {
    std::vector<char> Outcomes;  // per game: 'o' converts, 'e' fails, 'a' is stopped by the abort
    int Errors;
    std::string CountLine;  // empty: none
  };
  // The count line is left out when nothing failed or aborted. "ERROR" becomes "ERRORS" from two
  // on, and aborted games follow after ", ". For example, e,a,a gives "1 ERROR, 2 ABORTED" while
  // returning 1.
  const TCase cases[] = {{{'o', 'o'}, 0, ""},
                         {{'e', 'o'}, 1, "1 ERROR"},
                         {{'e', 'e', 'o'}, 2, "2 ERRORS"},
                         {{'a'}, 0, "1 ABORTED"},
                         {{'e', 'a', 'a'}, 1, "1 ERROR, 2 ABORTED"},
                         {{'e', 'e', 'a'}, 2, "2 ERRORS, 1 ABORTED"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.CountLine);
    TRecordingReporter log;
    const int errors = RunConvertAll(
        static_cast<int>(c.Outcomes.size()), [](int i) { return "G" + std::to_string(i); },
        [&](int i, TReporter&) {
          if (c.Outcomes[i] == 'e') throw Exception("bad");
          if (c.Outcomes[i] == 'a') throw EAbort();
        },
        1, log);
    EXPECT_EQ(errors, c.Errors);
    // The tail of the log is either count line, blank, "FINISHED" or, without a count line, the
    // last game's "OK", blank, "FINISHED".
    ASSERT_GE(log.Lines.size(), 3u);
    EXPECT_EQ(log.Lines.back(), "FINISHED");
    if (c.CountLine.empty()) {
      EXPECT_EQ(log.Lines[log.Lines.size() - 2], "");
      EXPECT_EQ(log.Lines[log.Lines.size() - 3], "OK");
    } else {
      EXPECT_EQ(log.Lines[log.Lines.size() - 3], c.CountLine);
      EXPECT_EQ(log.Lines[log.Lines.size() - 2], "");
    }
    // Every game stopped by EAbort writes its own "ABORTED" line. Here log.Abort is never set, so
    // games after an aborted one still run and get counted.
    EXPECT_EQ(std::count(log.Lines.begin(), log.Lines.end(), "ABORTED"),
              std::count(c.Outcomes.begin(), c.Outcomes.end(), 'a'));
  }
}

TEST(RunsTest, ConvertAllWithoutFailuresEndsWithFinishedOnly) {
  TRecordingReporter log;
  EXPECT_EQ(RunConvertAll(
                2, [](int i) { return "G" + std::to_string(i); }, [](int, TReporter&) {}, 1, log),
            0);
  EXPECT_EQ(log.Lines, (std::vector<std::string>{"G0 ...", "OK", "", "G1 ...", "OK", "", "FINISHED"}));
  // The last progress report carries Game equal to GameCount, 2 of 2, once both games are done.
  ASSERT_FALSE(log.Reports.empty());
  EXPECT_EQ(log.Reports.back().Game, 2);
  EXPECT_EQ(log.Reports.back().GameCount, 2);
}

// Two games at the same time: the second finishes while the first still
// runs; its lines wait, the first game's lines go through as they come.
TEST(RunsTest, GamesRunTogetherAndTheirLinesStayTogetherInListOrder) {
  TRecordingReporter log;
  std::mutex mutex;
  std::condition_variable changed;
  bool secondDone = false;
  bool firstSawItsLinesAtOnce = false;
  bool firstSawSecondFinish = false;
  // With two jobs G0 and G1 run at once, and G2 starts when a worker frees up.
  const int errors = RunConvertAll(
      3, [](int i) { return "G" + std::to_string(i); },
      [&](int i, TReporter& R) {
        if (i == 0) {
          R.Log("first line of G0");
          // The earliest unfinished game's lines are written as they come.
          firstSawItsLinesAtOnce = log.Lines == std::vector<std::string>{"G0 ...", "first line of G0"};
          // G0 blocks for up to 20 seconds until G1 signals. If G1 could not run alongside it,
          // wait_for would time out and return false.
          std::unique_lock<std::mutex> lock(mutex);
          firstSawSecondFinish = changed.wait_for(lock, std::chrono::seconds(20), [&] { return secondDone; });
          R.Log("last line of G0");
        } else if (i == 1) {
          R.Log("line of G1");
          // G1 stops with EAbort only if a cancel was requested; here none is, so it goes on to
          // signal G0.
          if (R.Cancelled()) throw EAbort();
          std::lock_guard<std::mutex> lock(mutex);
          secondDone = true;
          changed.notify_all();
        }
      },
      2, log);
  EXPECT_EQ(errors, 0);
  EXPECT_TRUE(firstSawItsLinesAtOnce);
  EXPECT_TRUE(firstSawSecondFinish) << "the second game did not run while the first waited";
  // G1 finished before G0, yet "line of G1" follows all of G0's lines: a later game's output is
  // held back until every earlier game is written.
  EXPECT_EQ(log.Lines, (std::vector<std::string>{"G0 ...", "first line of G0", "last line of G0", "OK", "", "G1 ...",
                                                 "line of G1", "OK", "", "G2 ...", "OK", "", "FINISHED"}));
}

TEST(RunsTest, CancelStopsTheCurrentGameAndSkipsTheRestSilently) {
  TRecordingReporter log;
  std::set<int> named;
  const int errors = RunConvertAll(
      4,
      [&](int i) {
        named.insert(i);
        return "G" + std::to_string(i);
      },
      [&](int i, TReporter& R) {
        if (i == 1) {
          log.Abort = true;  // the user presses "Abort" during the second game
          // The work must check Cancelled itself and throw EAbort to stop the current game.
          if (R.Cancelled()) throw EAbort();
        }
      },
      1, log);
  // An aborted game does not count as an error, so the return value stays 0.
  EXPECT_EQ(errors, 0) << "an abort is no error";
  // Games after the abort are never started, so the name callback is asked only for 0 and 1, and
  // the skipped games write no lines at all.
  EXPECT_EQ(named, (std::set<int>{0, 1}));
  EXPECT_EQ(log.Lines,
            (std::vector<std::string>{"G0 ...", "OK", "", "G1 ...", "ABORTED", "", "1 ABORTED", "", "FINISHED"}));
}

// What a front end needs for its end-of-run summary: which games failed with
// which message, which the cancel stopped and which it skipped.
TEST(RunsTest, FailedAbortedAndSkippedGamesAreReported) {
  TRecordingReporter log;
  std::vector<std::pair<int, std::string>> failed;
  std::vector<int> aborted, skipped;
  // Hooks left unset are simply not called.
  TRunHooks hooks;
  hooks.OnGameFailed = [&](int i, const std::string& m) { failed.emplace_back(i, m); };
  hooks.OnGameAborted = [&](int i) { aborted.push_back(i); };
  hooks.OnGameSkipped = [&](int i) { skipped.push_back(i); };
  RunConvertAll(
      5, [](int i) { return "G" + std::to_string(i); },
      [&](int i, TReporter&) {
        if (i == 0) throw Exception("File does not exist.\r\n\r\n/in/a.bin");
        if (i == 2) {
          log.Abort = true;
          throw EAbort();
        }
      },
      1, log, hooks);
  // The failure hook gets the flattened message, the abort hook gets the game the cancel stopped,
  // and the skip hook gets every later game in order.
  EXPECT_EQ(failed, (std::vector<std::pair<int, std::string>>{{0, "File does not exist.  /in/a.bin"}}));
  EXPECT_EQ(aborted, (std::vector<int>{2}));
  EXPECT_EQ(skipped, (std::vector<int>{3, 4}));

  failed.clear();
  aborted.clear();
  // RunConvert reports its single game to the hooks as index 0.
  EXPECT_FALSE(RunConvert(
      "One", [](TReporter&) { throw Exception("bad"); }, log, hooks));
  EXPECT_EQ(failed, (std::vector<std::pair<int, std::string>>{{0, "bad"}}));
  log.Lines.clear();
  EXPECT_FALSE(RunConvert(
      "Two", [](TReporter&) { throw EAbort(); }, log, hooks));
  EXPECT_EQ(aborted, (std::vector<int>{0}));
  EXPECT_EQ(failed.size(), 1u) << "an abort is not a failure";
  EXPECT_EQ(log.Lines, (std::vector<std::string>{"Two ...", "ABORTED", ""}));
}

// Only Exception and EAbort become log lines. A std::logic_error leaves RunConvert and
// RunConvertAll, even when it is thrown in game 1 with two jobs running.
TEST(RunsTest, ErrorsOfOtherKindsAreNotSwallowed) {
  TRecordingReporter log;
  EXPECT_THROW(RunConvert(
                   "A", [](TReporter&) { throw std::logic_error("bug"); }, log),
               std::logic_error);
  EXPECT_THROW(RunConvertAll(
                   2, [](int) { return std::string("G"); },
                   [](int i, TReporter&) {
                     if (i == 1) throw std::logic_error("bug");
                   },
                   2, log),
               std::logic_error);
}

}  // namespace
}  // namespace brisolt
