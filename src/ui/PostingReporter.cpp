/*
 * Wraps each log line or progress report in a call posted to the queue under the work's id, so the
 * handlers run on the queue's thread.
 */
#include "ui/PostingReporter.h"

namespace brisolt {

TPostingReporter::TPostingReporter(TWorkQueue& Queue, const TWorkQueue::TTicket& Ticket, TLogHandler OnLog,
                                   TProgressHandler OnProgress)
    : FQueue(Queue), FTicket(Ticket), FOnLog(std::move(OnLog)), FOnProgress(std::move(OnProgress)) {}

void TPostingReporter::Log(const std::string& Line) {
  // Handler and Line are copied into the posted call, which may run after this reporter has gone.
  if (FOnLog) FQueue.Post(FTicket.Id(), [Handler = FOnLog, Line] { Handler(Line); });
}

void TPostingReporter::Progress(const TProgress& Progress) {
  if (FOnProgress) FQueue.Post(FTicket.Id(), [Handler = FOnProgress, Progress] { Handler(Progress); });
}

}  // namespace brisolt
