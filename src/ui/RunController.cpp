#include "ui/RunController.h"

#include <QTimer>

#include <utility>

#include "catalogue/Catalogue.h"
#include "catalogue/CataloguePath.h"
#include "common/DisplayText.h"
#include "common/Error.h"
#include "conversion/Conversion.h"
#include "runs/ConvertAll.h"
#include "runs/OutputFolder.h"
#include "runs/Runs.h"
#include "ui/PostingReporter.h"
#include "ui/WindowModel.h"

namespace brisolt {

namespace {

constexpr int kPreviewDelayMs = 250;

}  // namespace

TRunController::TRunController(TWindowModel& Model, TView View) : FModel(Model), FView(std::move(View)) {
  FPreviewDelay = new QTimer(this);
  FPreviewDelay->setSingleShot(true);
  FPreviewDelay->setInterval(kPreviewDelayMs);
  connect(FPreviewDelay, &QTimer::timeout, this, [this] { FView.Guarded([this] { BuildDuePreview(); }); });
}

// What the work still posts is dropped with the queue, which waits for it.
TRunController::~TRunController() = default;

// Preview builds.

void TRunController::RequestPreview() {
  CancelBuild();  // its picture would be out of date
  FPreviewDelay->stop();
  FPreviewDelay->setInterval(kPreviewDelayMs);
  FPreviewDelay->start();
}

bool TRunController::IsPreviewDue() const { return FPreviewDelay->isActive(); }

// A build that is going is dropped and its picture never shown.
void TRunController::BuildDuePreview() {
  FPreviewDelay->stop();
  if (AfterRun([this] { RequestPreview(); })) return;
  CancelBuild();
  const TConversionRequest request = FModel.Request();
  auto picture = std::make_shared<TPreviewCanvas>();
  FBuild = StartWork(
      [request, picture](TPostingReporter& Reporter, uint64_t) {
        if (Reporter.Cancelled()) return;  // replaced before it began
        RefreshPreview(request, *picture, Reporter);
      },
      [this, picture](uint64_t Id, const std::string& Failure) {
        if (!FBuild || FBuild->Id != Id) return;  // replaced: never shown
        FBuild.reset();
        if (Failure.empty()) {
          FView.ShowPicture(*picture, -1);
        } else {
          // A game whose files are wrong is told in the log, where runs report too.
          FView.Log("ERROR => " + OneLineMessage(Failure));
        }
        ++FPreviewBuildCount;
        FView.PreviewEnded();
        emit PreviewBuilt();
      });
}

void TRunController::CancelBuild() {
  if (!FBuild) return;
  FQueue.Drop(FBuild->Id);
  FBuild.reset();
}

// Work on the worker thread.

TRunController::TWork TRunController::StartWork(
    const TJob& Job, const std::function<void(uint64_t Id, const std::string& Failure)>& Ended) {
  const auto shown = [this](uint64_t Id) { return (FRun && FRun->Id == Id) || (FBuild && FBuild->Id == Id); };
  const auto onLog = [this, shown](uint64_t Id, const std::string& Line) {
    if (shown(Id)) FView.Log(Line);
  };
  const auto onProgress = [this](uint64_t Id, const TProgress& Progress) {
    if (FRun && FRun->Id == Id) FView.Progress(Progress);
  };
  TWork work;
  work.Id = FQueue.Start(
      [this, Job, onLog, onProgress](TWorkQueue::TTicket& Ticket) {
        const uint64_t id = Ticket.Id();
        TPostingReporter reporter(
            FQueue, Ticket, [onLog, id](const std::string& Line) { onLog(id, Line); },
            [onProgress, id](const TProgress& Progress) { onProgress(id, Progress); });
        Job(reporter, id);
      },
      Ended);
  return work;
}

void TRunController::StopAllWork() {
  CancelBuild();
  FPreviewDelay->stop();
  // What the work posted (its last lines, its end) is handled before this returns.
  FQueue.CancelAllAndWait();
}

bool TRunController::AfterRun(std::function<void()> Action) {
  if (!FRun) return false;
  FRun->AfterRun.push_back(std::move(Action));
  return true;
}

void TRunController::StartRun(std::function<void(TReporter&)> Work, std::function<void()> AfterRun) {
  StartJob([Work = std::move(Work)](TPostingReporter& Reporter, uint64_t) { Work(Reporter); }, std::move(AfterRun));
}

// The window is locked and the log cleared; the window is unlocked again when
// the run ends, on every path.
void TRunController::StartJob(const TJob& Job, std::function<void()> AfterRun) {
  CancelBuild();  // the run draws the picture itself
  FView.ClearLog();
  FView.Lock(true);
  FRun = StartWork(Job, [this](uint64_t Id, const std::string& Failure) {
    if (!FRun || FRun->Id != Id) return;
    // The runs report their own failures; anything escaping them is told too.
    if (!Failure.empty()) FView.Log("ERROR => " + OneLineMessage(Failure));
    RunEnded();
  });
  FRun->GameChosen = !FModel.Game().DriverName.empty();
  FRun->ChosenIndex = FModel.IndexOfDriver(FModel.Game().DriverName);
  if (AfterRun) FRun->AfterRun.push_back(std::move(AfterRun));
}

void TRunController::RunEnded() {
  const TWork run = std::move(*FRun);
  FRun.reset();
  ReturnToChosenGame(run);
  FView.Lock(false);
  emit RunFinished();
  for (const auto& action : run.AfterRun) FView.Guarded(action);
}

// After a run the list and the preview show the game the user had chosen
// again; its picture is rebuilt when the run showed another game's.
void TRunController::ReturnToChosenGame(const TWork& Run) {
  if (Run.LastPictureShown < 0) return;
  if (!Run.GameChosen) {  // no game was chosen: the one shown now is
    const std::string failure = FModel.Choose(Run.LastPictureShown);
    if (!failure.empty()) FView.Log(failure);
    FView.ShowChosenGame();
    return;
  }
  FModel.Select(Run.ChosenIndex);
  FView.ShowChosenGame();
  if (Run.LastPictureShown != Run.ChosenIndex) RequestPreview();
}

// A folder that cannot take the files fails every game alike: said once, up
// front, as the log's only error. True when the conversions may start.
bool TRunController::OutputFolderUsable() {
  try {
    CheckOutputFolder(IncludeTrailingPathDelimiter(FModel.OutputFolder()));
  } catch (const Exception& e) {
    FView.ClearLog();
    FView.Log("ERROR => " + OneLineMessage(e.what()));
    FView.Log("");
    emit RunFinished();
    return false;
  }
  return true;
}

// Hands the picture of game Index of a run over to the window, whose list
// shows that game with it. Games that convert side by side may complete out
// of order: a game's picture replaces only that of a game before it in the
// list.
void TRunController::PostPicture(uint64_t RunId, int Index, std::shared_ptr<const TPreviewCanvas> Picture) {
  FQueue.Post(RunId, [this, RunId, Index, Picture] {
    if (!FRun || FRun->Id != RunId || Index < FRun->LastPictureShown) return;
    FRun->LastPictureShown = Index;
    FView.ShowPicture(*Picture, Index);
  });
}

// The game shown, under the name the list gives it; the preview shows its
// picture afterwards.
void TRunController::Convert() {
  if (FRun || !OutputFolderUsable()) return;
  const TConversionRequest request = FModel.Request();
  const int index = FModel.IndexOfDriver(request.Game.DriverName);
  if (index < 0) return;
  const std::string name = FModel.DisplayName(index);
  StartJob(
      [this, request, name, index](TPostingReporter& Reporter, uint64_t Id) {
        RunConvert(
            name,
            [&](TReporter& GameReporter) {
              auto picture = std::make_shared<TPreviewCanvas>();
              ConvertGame(request, *picture, GameReporter);
              PostPicture(Id, index, picture);
            },
            Reporter);
      },
      nullptr);
}

// Every game of the list as shown, up to "Threads" of them at the same time;
// the list follows the pictures the preview shows.
void TRunController::ConvertAll() {
  if (FRun || !OutputFolderUsable()) return;
  const TConversionRequest request = FModel.Request();
  auto catalogue = std::make_shared<const TCatalogue>(TCatalogue::ReadFile(FModel.CatalogueFile()));
  const std::vector<TGameListEntry> games = FModel.Games();
  StartJob(
      [this, request, games, catalogue](TPostingReporter& Reporter, uint64_t Id) {
        TConvertAllHooks hooks;
        hooks.OnGamePicture = [this, Id](int Index, std::shared_ptr<const TPreviewCanvas> Picture) {
          PostPicture(Id, Index, std::move(Picture));
        };
        ConvertGames(*catalogue, games, request, Reporter, hooks);
      },
      nullptr);
}

void TRunController::Abort() {
  if (FRun) FQueue.Cancel(FRun->Id);
}

}  // namespace brisolt
