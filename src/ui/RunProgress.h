// How far a run has come, on the window's progress bar: each game takes an
// equal share of the bar and the segments of the game being counted fill its
// share; the bar never goes back. Its text names the game and segment
// ("Game 2 of 5 — segment 7 of 40"), the games done ("3 of 5 games done") or
// the segment of a single game ("Segment 7 of 40").
#pragma once

class QProgressBar;

namespace brisolt {

struct TProgress;

// Puts Bar back to empty, without text, for a run that starts.
void ResetRunProgress(QProgressBar& Bar);
void ShowRunProgress(QProgressBar& Bar, const TProgress& Progress);

}  // namespace brisolt
