// A reporter for tests: keeps every log line and the last progress, cancels
// when its abort flag is set, and can react to progress.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "common/Reporter.h"

namespace brisolt {

struct TRecordingReporter : TReporter {
  std::vector<std::string> Lines;
  std::vector<TProgress> Reports;
  std::atomic<bool> Abort{false};
  std::function<void(const TProgress&)> OnProgress;

  void Log(const std::string& Line) override { Lines.push_back(Line); }
  void Progress(const TProgress& Progress) override {
    Reports.push_back(Progress);
    if (OnProgress) OnProgress(Progress);
  }
  bool Cancelled() const override { return Abort.load(); }
};

}  // namespace brisolt
