// TReporter: where a conversion, a preview build or a run of conversions
// reports its log lines and progress, and asks whether it should stop.
//
// The work calls Log and Progress of one reporter from one thread at a time,
// though not always from the thread that started it; Cancelled may be asked
// from several threads at once. Nothing here waits for or runs an event
// loop: a front end forwards what it is told to its own thread.
#pragma once

#include <string>
#include <vector>

namespace brisolt {

struct TProgress {
  int Game = 0;          // games finished so far in a run
  int GameCount = 1;     // games of the run
  int Current = 0;       // the game (index in the run) whose segments are counted below
  int Segment = 0;       // segments finished so far on its screen
  int SegmentCount = 0;  // segments of its screen; 0 when no segment count is reported
};

class TReporter {
 public:
  virtual ~TReporter() = default;
  // One log line. Debug lines come here too, only when "Debug" is on.
  virtual void Log(const std::string& Line) = 0;
  virtual void Progress(const TProgress&) {}
  // Asked before every step that takes long; true stops the work with EAbort.
  virtual bool Cancelled() const { return false; }
};

// A reporter that collects the lines; its progress and cancel answers are the
// defaults. Used where only the log matters.
class TLineCollector : public TReporter {
 public:
  void Log(const std::string& Line) override { Lines.push_back(Line); }
  std::vector<std::string> Lines;
};

}  // namespace brisolt
