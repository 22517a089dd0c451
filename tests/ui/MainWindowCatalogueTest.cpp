// The window's catalogues: open and new, a catalogue the user cannot write,
// the recent ones, and folders and catalogues dropped onto the window.
#include <QAction>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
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
    EXPECT_EQ(UserCatalogueFolder(), Dir.file("data") + "/brisolt/");
  }
  for (const char* unusable : {"", "relative/data"}) {
    TEnvironment data("XDG_DATA_HOME", unusable);
    TEnvironment home("HOME", Dir.file("home"));
    EXPECT_EQ(UserCatalogueFolder(), Dir.file("home") + "/.local/share/brisolt/") << unusable;
  }
}

// Importing while an installed catalogue is open asks, then asks for the name
// of a new catalogue of the user's own (offered in the data folder) and
// imports there: the installed file stays as it was, the new catalogue holds
// only the imported games, the first is selected and previewed, the input
// folder follows the import, and the next start opens the new catalogue.
TEST_F(MainWindowCatalogueTest, ImportIntoAnInstalledCatalogueGoesIntoANewCatalogueOfTheUser) {
  TEnvironment data("XDG_DATA_HOME", Dir.file("data"));
  const std::string installed = InstalledCatalogue();
  const std::string mine = Dir.file("data") + "/brisolt/gnw.ini";
  auto window = MakeWindow(installed);
  ShowAndWaitForPreview(*window);
  QStringList questions, named;
  bool agree = false;
  QString name;
  window->SetDialogs({.ChooseFolder = [](const QString&, const QString&) { return QString::fromStdString(DemoMame()); },
                      .NewCatalogue =
                          [&](const QString&, const QString& Start) {
                            named << Start;
                            return name;
                          },
                      .Ask =
                          [&](const QString&, const QString& Question) {
                            questions << Question;
                            return agree;
                          }});

  // Declined, or no name given: nothing is written, nothing runs.
  Ui(*window).Import->trigger();
  ASSERT_EQ(questions.size(), 1);
  EXPECT_TRUE(questions[0].contains(QString::fromStdString(installed))) << questions[0].toStdString();
  EXPECT_TRUE(questions[0].contains("new, empty catalogue")) << questions[0].toStdString();
  EXPECT_TRUE(named.isEmpty());
  agree = true;
  Ui(*window).Import->trigger();
  EXPECT_EQ(named, QStringList{QString::fromStdString(Dir.file("data") + "/brisolt/")});
  EXPECT_FALSE(window->IsRunning());
  EXPECT_EQ(window->CatalogueFile(), installed);

  name = QString::fromStdString(mine);
  Ui(*window).Import->trigger();
  WaitForRun(*window);
  ASSERT_TRUE(Errors.empty()) << Errors.front();
  EXPECT_EQ(questions.size(), 3);
  EXPECT_EQ(window->CatalogueFile(), mine);
  EXPECT_EQ(Ui(*window).CataloguePath->text().toStdString(), mine);
  EXPECT_EQ(Text(installed), kSmallCatalogue);
  const auto games = LoadGameList(mine);
  ASSERT_EQ(games.size(), 2u) << "the imported games only";
  EXPECT_EQ(games[0].DriverName, "demo_rocket");
  const QStringList lines = window->LogLines();
  EXPECT_TRUE(lines.contains("demo_rocket: imported")) << lines.join("\n").toStdString();
  EXPECT_TRUE(lines.contains("Imported: 2")) << lines.join("\n").toStdString();
  EXPECT_EQ(Ui(*window).InputFolder->text().toStdString(), DemoMame() + "/");
  EXPECT_EQ(Ui(*window).GameList->currentText(), "demo_rocket");
  EXPECT_EQ(window->Game().DriverName, "demo_rocket");
  const int builds = window->PreviewBuildCount();
  ASSERT_TRUE(WaitFor([&] { return window->PreviewBuildCount() > builds && !window->IsBuildingPreview(); }));
  EXPECT_FALSE(IsBlack(window->Canvas()));

  // An import that only keeps what the catalogue has leaves the input folder
  // and the selection as they were; the catalogue is the user's, so no question.
  Ui(*window).InputFolder->setText(QString::fromStdString(Dir.folder()));
  Ui(*window).GameList->setCurrentIndex(1);
  QTest::mouseClick(Ui(*window).Preview, Qt::LeftButton, {}, QPoint(5, 5));  // the user's choice
  ASSERT_TRUE(WaitFor([&] { return window->Game().DriverName == "demo_twinbridge"; }));
  WaitForQuietPreview(*window);
  Ui(*window).Import->trigger();
  WaitForRun(*window);
  EXPECT_EQ(questions.size(), 3);
  EXPECT_TRUE(window->LogLines().contains("demo_rocket: kept")) << window->LogLines().join("\n").toStdString();
  EXPECT_EQ(Ui(*window).InputFolder->text().toStdString(), Dir.folder());
  EXPECT_EQ(window->Game().DriverName, "demo_twinbridge");
  WaitForQuietPreview(*window);
  window->close();
  window.reset();

  auto next = MakeWindow(installed);
  next->show();
  EXPECT_EQ(next->CatalogueFile(), mine);
  EXPECT_EQ(next->RecentCatalogues(), (std::vector<std::string>{mine, installed}));
  EXPECT_TRUE(Errors.empty()) << Errors.front();
}

// The folders the program was installed with are never written, whoever
// runs it and whatever the permissions say: a catalogue there, writable by
// its mode (as the package's is for root), takes no import; a name given for
// the new catalogue that lies there is refused with why. Runs as root where
// the test runs as root, which is when permissions alone would let it write.
TEST_F(MainWindowCatalogueTest, InstalledFoldersAreNeverWrittenWhateverThePermissions) {
  TEnvironment data("XDG_DATA_HOME", Dir.file("data"));
  const std::string share = Dir.file("usr/share/brisolt");
  fs::create_directories(share);
  const std::string installed = share + "/games.ini";
  WriteFile(installed, kSmallCatalogue);
  fs::permissions(installed, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                 fs::perms::others_read);
  EXPECT_TRUE(CanWriteCatalogue(installed)) << "writable by its permissions";
  EXPECT_FALSE(CanWriteCatalogue(installed, {share}));
  EXPECT_FALSE(CanWriteCatalogue(share + "/sub/new.ini", {share}));
  EXPECT_FALSE(CanWriteCatalogue(Dir.file("usr/share/brisolt/../brisolt/games.ini"), {share + "/"}));
  EXPECT_TRUE(CanWriteCatalogue(Dir.file("usr/share/brisolt-mine.ini"), {share}));
  fs::create_directory_symlink(share, Dir.file("link"));
  EXPECT_FALSE(CanWriteCatalogue(Dir.file("link/games.ini"), {share})) << "reached through a link";

  TUiPaths paths;
  paths.ProgramFolder = Dir.folder();
  paths.CatalogueFile = installed;
  paths.SettingsFile = Dir.file("brisolt.ini");
  paths.DefaultInput = std::string(BRISOLT_DEMO_DIR) + "/input/";
  paths.DefaultOutput = Dir.folder() + "output/";
  paths.CacheFolder = Dir.folder() + "cache/";
  paths.ReadOnlyFolders = {share};
  TMainWindow window(paths);
  window.SetErrorHandler([this](const QString& Message) { Errors.push_back(Message.toStdString()); });
  window.show();
  QStringList questions;
  window.SetDialogs({.ChooseFolder = [](const QString&, const QString&) { return QString::fromStdString(DemoMame()); },
                     .NewCatalogue = [&](const QString&, const QString&) { return QString::fromStdString(installed); },
                     .Ask =
                         [&](const QString&, const QString& Question) {
                           questions << Question;
                           return true;
                         }});
  Ui(window).Import->trigger();
  ASSERT_EQ(questions.size(), 1);
  EXPECT_TRUE(questions[0].contains("came with Brisolt")) << questions[0].toStdString();
  EXPECT_FALSE(window.IsRunning());
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_NE(Errors[0].find("It came with Brisolt and is never changed."), std::string::npos) << Errors[0];
  EXPECT_EQ(Text(installed), kSmallCatalogue);
  EXPECT_EQ(window.CatalogueFile(), installed);
  WaitForQuietPreview(window);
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
// catalogue shows the hint, not an error, and the input folder it takes; the
// recent ones are offered newest first and open from the menu.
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
  ASSERT_EQ(Ui(*window).GameList->count(), 1);
  EXPECT_EQ(Ui(*window).GameList->itemText(0), "One");
  EXPECT_EQ(Ui(*window).GameList->currentText(), "One") << "the last game is not in it: the first is selected";

  Ui(*window).NewCatalogue->trigger();
  EXPECT_EQ(asked.back(), "new New Catalogue");
  EXPECT_EQ(window->CatalogueFile(), Dir.file("fresh.ini"));
  EXPECT_EQ(Ui(*window).GameList->count(), 0);
  EXPECT_EQ(Ui(*window).GameList->placeholderText(), "Import a MAME folder to fill this catalogue");
  EXPECT_EQ(window->LogLines(), (QStringList{"Input folder: " + QString::fromStdString(Dir.folder()) +
                                                 "input/ (input/ beside the catalogue)",
                                             "Import a MAME folder to fill this catalogue"}));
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

// Opening a catalogue never leaves the window dead: without the last chosen
// game its first game is selected; the input folder follows the catalogue as
// on the command line (the remembered collection, else input/ beside it) and
// the log says which; a greyed-out "Convert" says why.
TEST_F(MainWindowCatalogueTest, OpeningACatalogueSelectsAGameAndTakesItsInputFolder) {
  fs::create_directories(Dir.file("mame"));
  WriteFile(Dir.file("remembers.ini"), ";brisolt-input=mame\n[gnw_one]\n000=One\n006=1\n[gnw_two]\n000=Two\n006=1\n");
  WriteFile(Dir.file("plain/beside.ini"), "[gnw_three]\n000=Three\n006=1\n");
  auto window = MakeWindow(SmallCatalogue());
  ShowAndWaitForPreview(*window);
  EXPECT_EQ(Ui(*window).ConvertState->text(), "");
  Ui(*window).InputFolder->setText("/somewhere/else/");
  struct TCase {
    std::string Catalogue;
    std::string Game;
    std::string Input;
    std::string Why;
  };
  const TCase cases[] = {
      {Dir.file("remembers.ini"), "One", Dir.folder() + "mame/", "(the collection the catalogue remembers)"},
      {Dir.file("plain/beside.ini"), "Three", Dir.folder() + "plain/input/", "(input/ beside the catalogue)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Catalogue);
    window->OpenCatalogue(c.Catalogue);
    EXPECT_EQ(Ui(*window).GameList->currentText().toStdString(), c.Game);
    EXPECT_EQ(window->Game().DriverName.empty(), false);
    EXPECT_TRUE(Ui(*window).Convert->isEnabled());
    EXPECT_EQ(Ui(*window).ConvertState->text(), "");
    EXPECT_EQ(Ui(*window).InputFolder->text().toStdString(), c.Input);
    EXPECT_TRUE(window->LogLines().contains(QString::fromStdString("Input folder: " + c.Input + " " + c.Why)))
        << window->LogLines().join("\n").toStdString();
    WaitForQuietPreview(*window);
  }

  // Every state with "Convert" greyed out says why.
  window->OpenCatalogue(Dir.file("new.ini"));
  EXPECT_FALSE(Ui(*window).Convert->isEnabled());
  EXPECT_TRUE(Ui(*window).ConvertState->text().contains("import a MAME folder")) << Ui(*window).ConvertState->text().toStdString();
  WriteFile(Dir.file("broken.ini"), "[gnw_x]\n000=\xff\xfe\n");
  window->OpenCatalogue(Dir.file("broken.ini"));
  EXPECT_FALSE(Ui(*window).Convert->isEnabled());
  EXPECT_TRUE(Ui(*window).ConvertState->text().contains("cannot be read")) << Ui(*window).ConvertState->text().toStdString();
  window->OpenCatalogue(Dir.file("games.ini"));
  Ui(*window).GameList->setCurrentIndex(-1);
  emit Ui(*window).GameList->activated(-1);  // as a user's choice of nothing
  EXPECT_FALSE(Ui(*window).Convert->isEnabled());
  EXPECT_EQ(Ui(*window).ConvertState->text(), "Choose a game to convert.");
  WaitForQuietPreview(*window);
  EXPECT_TRUE(Errors.empty()) << Errors.front();
}

// New Catalogue starts in the user's folders with no file chosen: beside the
// user's catalogue, else in the data folder (never the installed folder);
// Import starts beside the user's catalogue, else where the user's MAME keeps
// its sets (~/mame for ~/mame/roms and ~/mame/artwork), else in the home
// folder.
TEST_F(MainWindowCatalogueTest, DialogsStartWhereTheUserWorks) {
  TEnvironment data("XDG_DATA_HOME", Dir.file("data"));
  TEnvironment home("HOME", Dir.file("home"));
  fs::create_directories(Dir.file("home"));
  const std::string installed = InstalledCatalogue();
  auto window = MakeWindow(installed);
  window->show();
  QStringList starts;
  window->SetDialogs({.ChooseFolder =
                          [&](const QString& Title, const QString& Start) {
                            starts << Title + ": " + Start;
                            return QString();
                          },
                      .NewCatalogue =
                          [&](const QString& Title, const QString& Start) {
                            starts << Title + ": " + Start;
                            return QString();
                          }});
  Ui(*window).NewCatalogue->trigger();
  Ui(*window).Import->trigger();
  fs::copy(DemoMame(), Dir.file("home/mame"), fs::copy_options::recursive);
  Ui(*window).Import->trigger();
  WriteFile(Dir.file("work/mine.ini"), kSmallCatalogue);
  window->OpenCatalogue(Dir.file("work/mine.ini"));
  Ui(*window).NewCatalogue->trigger();
  Ui(*window).Import->trigger();
  EXPECT_EQ(starts, (QStringList{"New Catalogue: " + QString::fromStdString(Dir.file("data") + "/brisolt/"),
                                 "Import MAME Folder: " + QString::fromStdString(Dir.file("home")),
                                 "Import MAME Folder: " + QString::fromStdString(Dir.file("home/mame")),
                                 "New Catalogue: " + QString::fromStdString(Dir.file("work") + "/"),
                                 "Import MAME Folder: " + QString::fromStdString(Dir.file("work"))}));
  EXPECT_TRUE(fs::is_directory(Dir.file("data") + "/brisolt"));
  WaitForQuietPreview(*window);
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
