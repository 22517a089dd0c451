#include "ui/PostingReporter.h"

#include <QMetaObject>

namespace brisolt {

TPostingReporter::TPostingReporter(QObject* Receiver, TLogHandler OnLog, TProgressHandler OnProgress)
    : FReceiver(Receiver), FOnLog(std::move(OnLog)), FOnProgress(std::move(OnProgress)) {}

// Queued calls to one receiver are delivered in the order they were posted.
void TPostingReporter::Log(const std::string& Line) {
  if (!FOnLog) return;
  QMetaObject::invokeMethod(
      FReceiver, [Handler = FOnLog, Line] { Handler(Line); }, Qt::QueuedConnection);
}

void TPostingReporter::Progress(const TProgress& Progress) {
  if (!FOnProgress) return;
  QMetaObject::invokeMethod(
      FReceiver, [Handler = FOnProgress, Progress] { Handler(Progress); }, Qt::QueuedConnection);
}

}  // namespace brisolt
