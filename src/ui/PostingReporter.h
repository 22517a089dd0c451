// TPostingReporter: a reporter for work on the worker thread that carries
// what the work reports over to the window's thread. Log lines and progress
// are posted, in the order they are reported, to the receiver's thread and
// handed to its callbacks there; Cancel() (from any thread) makes Cancelled()
// true for the work.
#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <string>

#include "conversion/Reporter.h"

namespace brisolt {

class TPostingReporter : public TReporter {
 public:
  using TLogHandler = std::function<void(const std::string& Line)>;
  using TProgressHandler = std::function<void(const TProgress& Progress)>;

  // The handlers run on Receiver's thread, as long as Receiver lives.
  TPostingReporter(QObject* Receiver, TLogHandler OnLog, TProgressHandler OnProgress);

  void Log(const std::string& Line) override;
  void Progress(const TProgress& Progress) override;
  bool Cancelled() const override { return FCancelled.load(); }

  void Cancel() { FCancelled = true; }

 private:
  QObject* FReceiver;
  TLogHandler FOnLog;
  TProgressHandler FOnProgress;
  std::atomic<bool> FCancelled{false};
};

}  // namespace brisolt
