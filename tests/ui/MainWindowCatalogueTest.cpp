// The window's catalogues: open and new, a catalogue the user cannot write,
// the recent ones, and folders and catalogues dropped onto the window.
#include <QAction>
#include <QComboBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "MainWindowFixture.h"
#include "catalogue/Catalogue.h"
#include "ui/PreviewImage.h"
#include "ui/UserCatalogue.h"

namespace brisolt {
namespace {

namespace fs = std::filesystem;
using test::WaitFor;
using test::WriteFile;

std::string DemoMame() { return std::string(BRISOLT_DEMO_DIR) + "/mame"; }

// Sets an environment variable for the life of the guard.
class TEnvironment {
 public:
  TEnvironment(const char* Name, const std::string& Value) : FName(Name) {
    if (const char* old = std::getenv(Name)) FOld = old;
    setenv(Name, Value.c_str(), 1);
  }
  ~TEnvironment() {
    if (FOld) {
      setenv(FName, FOld->c_str(), 1);
    } else {
      unsetenv(FName);
    }
  }

 private:
  const char* FName;
  std::optional<std::string> FOld;
};

class MainWindowCatalogueTest : public MainWindowTest {
 protected:
  // A catalogue as a package installs it: nobody may write it.
  std::string InstalledCatalogue() {
    fs::create_directories(Dir.file("usr/share/brisolt"));
    const std::string file = Dir.file("usr/share/brisolt/games.ini");
    WriteFile(file, kSmallCatalogue);
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    return file;
  }

  static void WaitForRun(TMainWindow& Window) {
    ASSERT_TRUE(WaitFor([&] { return !Window.IsRunning(); }, 60000));
  }
  static void WaitForQuietPreview(TMainWindow& Window) {
    ASSERT_TRUE(WaitFor([&] { return !Window.IsRunning() && !Window.IsPreviewDue() && !Window.IsBuildingPreview(); }));
  }
};

TEST_F(MainWindowCatalogueTest, WritableCatalogueDependsOnPermissionsAndFolder) {
  WriteFile(Dir.file("mine.ini"), kSmallCatalogue);
  EXPECT_TRUE(CanWriteCatalogue(Dir.file("mine.ini")));
  EXPECT_TRUE(CanWriteCatalogue(Dir.file("new/sub/games.ini"))) << "a new file in a folder yet to be made";
  EXPECT_FALSE(CanWriteCatalogue(InstalledCatalogue()));
  EXPECT_FALSE(CanWriteCatalogue(""));
  {
    TEnvironment data("XDG_DATA_HOME", Dir.file("data"));
    EXPECT_EQ(UserCatalogueFile(), Dir.file("data") + "/brisolt/games.ini");
  }
  for (const char* unusable : {"", "relative/data"}) {
    TEnvironment data("XDG_DATA_HOME", unusable);
    TEnvironment home("HOME", Dir.file("home"));
    EXPECT_EQ(UserCatalogueFile(), Dir.file("home") + "/.local/share/brisolt/games.ini") << unusable;
  }
}

// Importing into an installed catalogue asks, then saves the user's copy in
// the data folder and imports there: the installed file stays as it was, the
// first imported game is selected and previewed, the input folder follows
// the import, and the next start opens the copy.
TEST_F(MainWindowCatalogueTest, ImportIntoAnInstalledCatalogueGoesIntoTheUserCopy) {
  TEnvironment data("XDG_DATA_HOME", Dir.file("data"));
  const std::string installed = InstalledCatalogue();
  const std::string copy = Dir.file("data") + "/brisolt/games.ini";
  auto window = MakeWindow(installed);
  ShowAndWaitForPreview(*window);
  QStringList questions;
  bool agree = false;
  window->SetDialogs({.ChooseFolder = [](const QString&, const QString&) { return QString::fromStdString(DemoMame()); },
                      .Ask =
                          [&](const QString&, const QString& Question) {
                            questions << Question;
                            return agree;
                          }});

  // Declined: nothing is written, nothing runs.
  Ui(*window).Import->trigger();
  ASSERT_EQ(questions.size(), 1);
  EXPECT_TRUE(questions[0].contains(QString::fromStdString(installed))) << questions[0].toStdString();
  EXPECT_TRUE(questions[0].contains(QString::fromStdString(copy))) << questions[0].toStdString();
  EXPECT_FALSE(window->IsRunning());
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_EQ(window->CatalogueFile(), installed);

  agree = true;
  Ui(*window).Import->trigger();
  WaitForRun(*window);
  ASSERT_TRUE(Errors.empty()) << Errors.front();
  EXPECT_EQ(questions.size(), 2);
  EXPECT_EQ(window->CatalogueFile(), copy);
  EXPECT_EQ(Ui(*window).CataloguePath->text().toStdString(), copy);
  EXPECT_EQ(Text(installed), kSmallCatalogue);
  const auto games = LoadGameList(copy);
  ASSERT_EQ(games.size(), 5u) << "the installed games and the imported ones";
  const QStringList lines = window->LogLines();
  EXPECT_TRUE(lines.contains("demo_rocket: imported")) << lines.join("\n").toStdString();
  EXPECT_EQ(Ui(*window).InputFolder->text().toStdString(), DemoMame() + "/");
  EXPECT_EQ(Ui(*window).GameList->currentText(), "demo_rocket");
  EXPECT_EQ(window->Game().DriverName, "demo_rocket");
  const int builds = window->PreviewBuildCount();
  ASSERT_TRUE(WaitFor([&] { return window->PreviewBuildCount() > builds && !window->IsBuildingPreview(); }));
  EXPECT_FALSE(IsBlack(window->Canvas()));

  // An import that only keeps what the catalogue has leaves the input folder
  // and the selection as they were; the copy is writable, so no question.
  Ui(*window).InputFolder->setText(QString::fromStdString(Dir.folder()));
  Ui(*window).GameList->setCurrentIndex(0);
  QTest::mouseClick(Ui(*window).Preview, Qt::LeftButton, {}, QPoint(5, 5));  // the user's choice
  ASSERT_TRUE(WaitFor([&] { return window->Game().DriverName == "gnw_alpha"; }, 5000));
  WaitForQuietPreview(*window);
  Ui(*window).Import->trigger();
  WaitForRun(*window);
  EXPECT_EQ(questions.size(), 2);
  EXPECT_TRUE(window->LogLines().contains("demo_rocket: kept")) << window->LogLines().join("\n").toStdString();
  EXPECT_EQ(Ui(*window).InputFolder->text().toStdString(), Dir.folder());
  EXPECT_EQ(window->Game().DriverName, "gnw_alpha");
  WaitForQuietPreview(*window);
  window->close();
  window.reset();

  auto next = MakeWindow(installed);
  next->show();
  EXPECT_EQ(next->CatalogueFile(), copy);
  EXPECT_EQ(next->RecentCatalogues(), (std::vector<std::string>{copy, installed}));
  EXPECT_TRUE(Errors.empty()) << Errors.front();
}

// Opening a catalogue follows its collection line only where a catalogue
// alone may lead: into its own folder. A line leading elsewhere is refused
// with the way to confirm it, and the input folder stays; one the user has
// already chosen as the input folder is kept without a word.
TEST_F(MainWindowCatalogueTest, CollectionLineIsFollowedOnlyWhereACatalogueMayLead) {
  fs::create_directories(Dir.file("cat/inside"));
  fs::create_directories(Dir.file("elsewhere"));
  auto window = MakeWindow(SmallCatalogue());
  window->show();
  std::string chosen;
  window->SetDialogs({.ChooseCatalogue = [&](const QString&, const QString&) { return QString::fromStdString(chosen); }});
  const auto open = [&](const std::string& Name, const std::string& Line) {
    chosen = Dir.file("cat/" + Name);
    WriteFile(chosen, ";brisolt-input=" + Line + "\n" + kSmallCatalogue);
    Errors.clear();
    Ui(*window).OpenCatalogue->trigger();
    EXPECT_EQ(window->CatalogueFile(), chosen);
  };
  const auto input = [&] { return Ui(*window).InputFolder->text().toStdString(); };

  open("inside.ini", "inside");
  EXPECT_EQ(input(), Dir.file("cat/inside") + "/");
  EXPECT_TRUE(Errors.empty()) << Errors.front();

  for (const char* line : {"/", "../../..", "/etc", "../elsewhere"}) {
    SCOPED_TRACE(line);
    open("shared.ini", line);
    EXPECT_EQ(input(), Dir.file("cat/inside") + "/") << "the input folder stays";
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0].rfind("Collection folder is not confirmed.\n\n" + chosen + "\n\n", 0), 0u) << Errors[0];
    EXPECT_NE(Errors[0].find("choose it as the input folder"), std::string::npos) << Errors[0];
    EXPECT_EQ(Ui(*window).GameList->count(), 3) << "the catalogue is open all the same";
  }

  Ui(*window).InputFolder->setText(QString::fromStdString(Dir.file("elsewhere") + "/"));
  open("mine.ini", "../elsewhere");
  EXPECT_TRUE(Errors.empty()) << Errors.front();
  EXPECT_EQ(input(), Dir.file("elsewhere") + "/");
}

// "Open Catalogue" and "New Catalogue" ask with their own dialogs; a new
// catalogue shows the hint, not an error; the recent ones are offered newest
// first and open from the menu.
TEST_F(MainWindowCatalogueTest, OpenNewAndRecentCatalogues) {
  WriteFile(Dir.file("other.ini"), "[gnw_one]\n000=One\n006=1\n");
  auto window = MakeWindow(SmallCatalogue());
  window->show();
  QStringList asked;
  window->SetDialogs({.ChooseCatalogue =
                          [&](const QString& Title, const QString&) {
                            asked << "open " + Title;
                            return QString::fromStdString(Dir.file("other.ini"));
                          },
                      .NewCatalogue =
                          [&](const QString& Title, const QString&) {
                            asked << "new " + Title;
                            return QString::fromStdString(Dir.file("fresh.ini"));
                          }});
  Ui(*window).OpenCatalogue->trigger();
  EXPECT_EQ(asked, QStringList{"open Open Catalogue"});
  EXPECT_EQ(Ui(*window).GameList->currentText(), "");
  ASSERT_EQ(Ui(*window).GameList->count(), 1);
  EXPECT_EQ(Ui(*window).GameList->itemText(0), "One");

  Ui(*window).NewCatalogue->trigger();
  EXPECT_EQ(asked.back(), "new New Catalogue");
  EXPECT_EQ(window->CatalogueFile(), Dir.file("fresh.ini"));
  EXPECT_EQ(Ui(*window).GameList->count(), 0);
  EXPECT_EQ(Ui(*window).GameList->placeholderText(), "Import a MAME folder to fill this catalogue");
  EXPECT_EQ(window->LogLines(), QStringList{"Import a MAME folder to fill this catalogue"});
  EXPECT_FALSE(Ui(*window).ConvertAll->isEnabled());

  QStringList offered;
  for (QAction* action : Ui(*window).Recent->actions()) offered << action->text();
  EXPECT_EQ(offered,
            (QStringList{QString::fromStdString(Dir.file("fresh.ini")), QString::fromStdString(Dir.file("other.ini")),
                         QString::fromStdString(Dir.file("games.ini"))}));
  Ui(*window).Recent->actions()[2]->trigger();
  EXPECT_EQ(window->CatalogueFile(), Dir.file("games.ini"));
  EXPECT_EQ(Ui(*window).GameList->count(), 3);
  EXPECT_EQ(window->RecentCatalogues().front(), Dir.file("games.ini"));
  EXPECT_TRUE(Errors.empty()) << Errors.front();
}

// A folder dropped onto the window is imported; a dropped ".ini" is opened.
TEST_F(MainWindowCatalogueTest, DroppedFolderIsImportedAndDroppedCatalogueOpened) {
  auto window = MakeWindow(Dir.file("new.ini"));
  window->show();
  const auto drop = [&](const std::string& Path) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(Path))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &event);
  };
  drop(DemoMame());
  EXPECT_TRUE(window->IsRunning());
  WaitForRun(*window);
  EXPECT_EQ(LoadGameList(Dir.file("new.ini")).size(), 2u);
  EXPECT_EQ(Ui(*window).GameList->count(), 2);

  drop(SmallCatalogue());
  EXPECT_EQ(window->CatalogueFile(), Dir.file("games.ini"));
  EXPECT_EQ(Ui(*window).GameList->count(), 3);
  WaitForQuietPreview(*window);
  EXPECT_TRUE(Errors.empty()) << Errors.front();
}

}  // namespace
}  // namespace brisolt
