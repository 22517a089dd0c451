// TPostingReporter: what work on the worker thread reports, carried over to
// the window's thread. Log lines and progress are posted, in the order they
// are reported, to the receiver's thread and handed to its callbacks there;
// Cancel() (from any thread) makes Cancelled() true for the work.
#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <string>

namespace brisolt {

// How far a run or a build has come: game Game of GameCount (Game counts
// from 1; 0 before the first), segment Segment of SegmentCount of that game.
struct TWorkProgress {
  int Game = 0;
  int GameCount = 1;
  int Segment = 0;
  int SegmentCount = 0;
};

class TPostingReporter {
 public:
  using TLogHandler = std::function<void(const std::string& Line)>;
  using TProgressHandler = std::function<void(const TWorkProgress& Progress)>;

  // The handlers run on Receiver's thread, as long as Receiver lives.
  TPostingReporter(QObject* Receiver, TLogHandler OnLog, TProgressHandler OnProgress);

  void Log(const std::string& Line);
  void Progress(const TWorkProgress& Progress);
  bool Cancelled() const { return FCancelled.load(); }

  void Cancel() { FCancelled = true; }
  const std::atomic<bool>& CancelFlag() const { return FCancelled; }

 private:
  QObject* FReceiver;
  TLogHandler FOnLog;
  TProgressHandler FOnProgress;
  std::atomic<bool> FCancelled{false};
};

}  // namespace brisolt
