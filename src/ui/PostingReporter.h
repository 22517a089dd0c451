// TPostingReporter: a reporter for a piece of work on a TWorkQueue that
// carries what the work reports over to the queue's thread. Log lines and
// progress are posted through the queue, in the order they are reported, and
// handed to the callbacks there (never once the work was dropped);
// Cancelled() is true once the queue cancelled or dropped the work.
#pragma once

#include <functional>
#include <string>

#include "common/Reporter.h"
#include "ui/WorkQueue.h"

namespace brisolt {

class TPostingReporter : public TReporter {
 public:
  using TLogHandler = std::function<void(const std::string& Line)>;
  using TProgressHandler = std::function<void(const TProgress& Progress)>;

  TPostingReporter(TWorkQueue& Queue, const TWorkQueue::TTicket& Ticket, TLogHandler OnLog,
                   TProgressHandler OnProgress);

  void Log(const std::string& Line) override;
  void Progress(const TProgress& Progress) override;
  bool Cancelled() const override { return FTicket.Stopped(); }

 private:
  TWorkQueue& FQueue;
  const TWorkQueue::TTicket& FTicket;
  TLogHandler FOnLog;
  TProgressHandler FOnProgress;
};

}  // namespace brisolt
