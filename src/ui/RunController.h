// TRunController: the window's work on its worker thread. Preview builds,
// conversion runs ("Convert", "Convert All") and imports run on one work
// queue (TWorkQueue), one piece of work after the other; the controller
// decides what runs when, and tells the window what to show through TView.
// Each piece of work draws on its own canvas; the window is handed a picture
// only once it is complete, so after a failed build or conversion (also
// "Abort") the last complete picture simply stays.
//
// - A preview falls due 250 ms after the last request (RequestPreview). A
//   new request replaces the build that is going: that one is dropped and
//   its picture never shown.
// - A run locks the window until it has ended, on every path; "Abort"
//   cancels it, and it then ends within a fraction of a second. What falls
//   due during a run (a preview, clicks on the preview, what an import does
//   afterwards) is done once it has ended; a run drops a build that is going
//   (the conversion draws the same game's picture).
// - "Convert All" converts several games at the same time. The list and the
//   preview show one game together: the furthest game in the list that has
//   converted. After the run, also an aborted one, both return to the game
//   the user had chosen (the model's).
// - The lines of work that has ended are not shown; those of replaced work
//   never arrive.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/PreviewCanvas.h"
#include "ui/WorkQueue.h"

class QTimer;

namespace brisolt {

class TPostingReporter;
class TReporter;
class TWindowModel;
struct TProgress;

class TRunController : public QObject {
  Q_OBJECT

 public:
  // What the window shows of the work.
  struct TView {
    std::function<void(const std::string& Line)> Log;
    std::function<void()> ClearLog;
    // A run starts (true) or has ended (false): the window locks or unlocks.
    std::function<void(bool Locked)> Lock;
    std::function<void(const TProgress& Progress)> Progress;
    // A complete picture: of the chosen game (ListIndex -1), or of entry
    // ListIndex of the list during a run, which the list then shows.
    std::function<void(const TPreviewCanvas& Picture, int ListIndex)> ShowPicture;
    // After a run that showed pictures: the list shows the model's chosen game again.
    std::function<void()> ShowChosenGame;
    // A preview build ended that was not replaced, successful or not.
    std::function<void()> PreviewEnded;
    // Runs what falls due (a preview, what waited for a run's end); an error
    // escaping it reaches the user.
    std::function<void(const std::function<void()>& Handler)> Guarded;
  };

  // The requests come from Model, which must outlive the controller.
  TRunController(TWindowModel& Model, TView View);
  // Drops every piece of work and waits for the worker.
  ~TRunController() override;

  // Preview builds.
  // Drops the build that is going and (re)starts the 250 ms wait.
  void RequestPreview();
  bool IsPreviewDue() const;
  // Starts the build of the model's request now: the wait has ended. During
  // a run the build is requested again once the run has ended.
  void BuildDuePreview();
  bool IsBuildingPreview() const { return FBuild.has_value(); }
  // Builds that ended and were reported; builds that a newer one replaced are not counted.
  int PreviewBuildCount() const { return FPreviewBuildCount; }
  QTimer* PreviewDelay() const { return FPreviewDelay; }

  // Runs.
  bool IsRunning() const { return FRun.has_value(); }
  // "Convert": the chosen game; "Convert All": every game of the model's
  // list, from its catalogue as it is on disk now. A folder that cannot take
  // the files is said once, as the log's only error, and nothing starts.
  void Convert();
  void ConvertAll();
  void Abort();
  // Runs Work as a run with the window locked and the log cleared; AfterRun,
  // when given, follows once it has ended.
  void StartRun(std::function<void(TReporter&)> Work, std::function<void()> AfterRun = nullptr);
  // Keeps Action until the run that is going has ended; false (Action not
  // kept) when none is going.
  bool AfterRun(std::function<void()> Action);

  // Cancels all work, stops the wait for a preview and returns once the
  // worker is idle and what the work posted has been handled.
  void StopAllWork();

 signals:
  void PreviewBuilt();  // after every preview build that was not replaced, successful or not
  void RunFinished();   // after every "Convert" and "Convert All", once the window is unlocked

 private:
  // A piece of work on the worker thread: its id, and for a run what it has
  // shown and what waits for its end.
  struct TWork {
    uint64_t Id = 0;
    std::vector<std::function<void()>> AfterRun;
    int LastPictureShown = -1;  // the list entry whose picture the run showed last
    bool GameChosen = false;    // a game was loaded when the run started
    int ChosenIndex = -1;       // its entry
  };
  using TJob = std::function<void(TPostingReporter& Reporter, uint64_t Id)>;

  // Queues Job; Ended(id, failure) runs on the window's thread after
  // everything the work reported; failure is empty when the work succeeded.
  TWork StartWork(const TJob& Job, const std::function<void(uint64_t Id, const std::string& Failure)>& Ended);
  void StartJob(const TJob& Job, std::function<void()> AfterRun);
  void CancelBuild();
  void RunEnded();
  void ReturnToChosenGame(const TWork& Run);
  void PostPicture(uint64_t RunId, int Index, std::shared_ptr<const TPreviewCanvas> Picture);
  bool OutputFolderUsable();

  TWindowModel& FModel;
  TView FView;
  QTimer* FPreviewDelay = nullptr;  // a preview build falls due when it fires
  std::optional<TWork> FRun;        // the run going
  std::optional<TWork> FBuild;      // the newest build
  int FPreviewBuildCount = 0;
  // The worker thread; last, so that it is gone (and what the work posted
  // dropped) before anything the work reports to.
  TWorkQueue FQueue;
};

}  // namespace brisolt
