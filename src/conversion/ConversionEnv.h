// TConversionEnv: what the steps of one conversion or preview build share —
// the request, the canvas drawn on and the reporter.
#pragma once

#include <functional>
#include <string>

#include "common/Error.h"
#include "common/PreviewCanvas.h"
#include "conversion/ConversionRequest.h"
#include "common/Reporter.h"
#include "conversion/ThreadBudget.h"
#include "imaging/StopSignal.h"

namespace brisolt {

// The reporter's cancel, as the imaging library asks for it in the middle of
// an operation.
class TCancelSignal : public TStopSignal {
 public:
  explicit TCancelSignal(const TReporter& Reporter) : FReporter(&Reporter) {}
  bool Stopped() const override { return FReporter->Cancelled(); }

 private:
  const TReporter* FReporter;
};

struct TConversionEnv {
  TConversionEnv(const TConversionRequest& Request, TPreviewCanvas& Canvas, TReporter& Reporter)
      : Game(Request.Game),
        MultiScreen(Request.Screen),
        Options(Request.Options),
        OneSegmentAtATime(Request.OneSegmentAtATime),
        LayerThreads(BuildLayerThreads(Request, Reporter)),
        Canvas(&Canvas),
        Reporter(&Reporter),
        Cancel(Reporter) {}
  // The same work reporting elsewhere: a part of it that runs on its own thread.
  TConversionEnv(const TConversionEnv& Other, TReporter& Reporter)
      : Game(Other.Game),
        MultiScreen(Other.MultiScreen),
        Options(Other.Options),
        OneSegmentAtATime(Other.OneSegmentAtATime),
        LayerThreads(Other.LayerThreads),
        Canvas(Other.Canvas),
        Reporter(&Reporter),
        Cancel(Reporter) {}

  const TMameGame& Game;
  const int MultiScreen;
  const TOptions& Options;
  const bool OneSegmentAtATime;
  const int LayerThreads;  // threads of the segment layers, from the run's thread budget
  TPreviewCanvas* const Canvas;
  TReporter* const Reporter;
  // Every wand of the build stops its operation once the reporter cancels.
  const TCancelSignal Cancel;

  void AddLog(const std::string& Text) const { Reporter->Log(Text); }
  // Writes Text to the log when "Debug" is on.
  void DebugLog(const std::string& Text) const {
    if (Options.LogDebug) Reporter->Log(Text);
  }
  // Raises EAbort when the reporter asks the work to stop.
  void CheckCancelled() const {
    if (Reporter->Cancelled()) throw EAbort();
  }
  void ReportSegments(int Done, int Total) const {
    TProgress progress;
    progress.Segment = Done;
    progress.SegmentCount = Total;
    Reporter->Progress(progress);
  }

  // What the input checks do with a hash mismatch: empty (the mismatch fails
  // the work) unless "Ignore CRC Mismatches" is on; then the mismatch becomes
  // the log line "WARNING => " + the flattened message and the work goes on.
  std::function<void(const std::string&)> HashMismatchWarning() const;
};

// Runs Build; a failure that comes from a cancel (an imaging operation the
// cancel stopped fails with the library's own words) is raised as EAbort.
template <typename TBuild>
void RunCancellable(const TConversionEnv& Env, TBuild&& Build) {
  try {
    Build();
  } catch (const EAbort&) {
    throw;
  } catch (const Exception&) {
    if (Env.Reporter->Cancelled()) throw EAbort();
    throw;
  }
}

// The role of a screen's file in messages, e.g. "segment SVG of screen 2".
std::string ScreenFileRole(const std::string& What, const TConversionEnv& Env);

}  // namespace brisolt
