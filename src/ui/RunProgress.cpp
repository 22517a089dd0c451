/*
 * Maps a run's progress onto the bar in steps of 1000 per game and sets its text.
 */
#include "ui/RunProgress.h"

#include <QProgressBar>
#include <QString>

#include <algorithm>

#include "common/Reporter.h"

namespace brisolt {

void ResetRunProgress(QProgressBar& Bar) {
  Bar.setRange(0, 1);
  Bar.setValue(0);
  Bar.setFormat(QString());
}

void ShowRunProgress(QProgressBar& Bar, const TProgress& Progress) {
  // At least one game, so the range is never empty and the divisions below are safe.
  const int games = std::max(1, Progress.GameCount);
  const int finished = std::clamp(Progress.Game, 0, games);
  const int segments = std::max(0, Progress.SegmentCount);
  const int segment = std::clamp(Progress.Segment, 0, segments);
  constexpr int kSteps = 1000;
  // Example: game 2 of 5 finished, segment 10 of 40: 2 × 1000 + 10 × 1000 / 40 = 2250 of 5000.
  const int value = finished * kSteps + (segments > 0 ? segment * kSteps / segments : 0);
  Bar.setRange(0, games * kSteps);
  // Taking the larger of the bar's value and the new one keeps the bar from going back;
  // ResetRunProgress empties it for the next run.
  Bar.setValue(std::clamp(std::max(Bar.value(), value), 0, games * kSteps));
  QString text;
  if (games > 1 && segments > 0) {
    text = QString("Game %1 of %2 \u2014 segment %3 of %4")
               .arg(Progress.Current + 1)
               .arg(games)
               .arg(segment)
               .arg(segments);
  } else if (games > 1) {
    text = QString("%1 of %2 games done").arg(finished).arg(games);
  } else if (segments > 0) {
    text = QString("Segment %1 of %2").arg(segment).arg(segments);
  }
  Bar.setFormat(text);
}

}  // namespace brisolt
