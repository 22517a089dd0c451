// The window's conventions: its icon, tooltips, menu bar and shortcuts, a log
// that wraps, a place that comes back exactly, and notes on options that have
// nothing to act on.
#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextLayout>

#include <string>

#include "MainWindowFixture.h"
#include "ui/LogPane.h"
#include "ui/PreviewImage.h"

namespace brisolt {
namespace {

using test::WaitFor;
using test::WriteFile;

TEST_F(MainWindowTest, WindowCarriesItsOwnIcon) {
  auto window = MakeWindow(SmallCatalogue());
  const QImage icon = window->windowIcon().pixmap(64, 64).toImage();
  ASSERT_FALSE(icon.isNull());
  int opaque = 0;
  for (int y = 0; y < icon.height(); ++y)
    for (int x = 0; x < icon.width(); ++x) opaque += qAlpha(icon.pixel(x, y)) > 200 ? 1 : 0;
  EXPECT_GT(opaque, icon.width() * icon.height() / 4) << "a drawing, not an empty picture";
}

// Every control, button and menu entry says what it does.
TEST_F(MainWindowTest, EveryControlButtonAndActionHasATooltip) {
  auto window = MakeWindow(SmallCatalogue());
  std::vector<QWidget*> controls;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    // The parts inside a list, a number box or the menu bar are theirs.
    if (qobject_cast<QComboBox*>(w->parentWidget()) || qobject_cast<QAbstractSpinBox*>(w->parentWidget()) ||
        qobject_cast<QMenuBar*>(w->parentWidget()))
      continue;
    if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w) ||
        qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<TLogPane*>(w) || qobject_cast<TPreviewImage*>(w))
      controls.push_back(w);
  }
  EXPECT_GE(controls.size(), 22u);
  for (QWidget* control : controls)
    EXPECT_GT(control->toolTip().size(), 10)
        << control->metaObject()->className() << " " << control->property("text").toString().toStdString();
  for (QAction* action : {Ui(*window).Enlarge, Ui(*window).NextScreen})
    EXPECT_GT(action->toolTip().size(), 15) << action->text().toStdString();
}

TEST_F(MainWindowTest, MenuBarOffersTheCommandsWithTheirShortcuts) {
  auto window = MakeWindow(DemoCatalogue());
  QStringList menus;
  for (QAction* menu : window->menuBar()->actions()) menus << menu->text().remove('&');
  EXPECT_EQ(menus, (QStringList{"File", "View", "Help"}));
  EXPECT_EQ(Ui(*window).Quit->shortcut(), QKeySequence("Ctrl+Q"));
  EXPECT_EQ(Ui(*window).UserGuide->shortcut(), QKeySequence("F1"));
  EXPECT_FALSE(Ui(*window).Enlarge->shortcut().isEmpty());
  EXPECT_FALSE(Ui(*window).NextScreen->shortcut().isEmpty());

  // F1 opens the user guide: a program outside the build tree reads the
  // installed one.
  // Without a viewer (no xdg-open) the window tells where the guide is.
  QStringList shown, told;
  bool viewer = true;
  window->SetDialogs({.ShowDocument =
                          [&](const QString& File) {
                            shown << File;
                            return viewer;
                          },
                      .Tell = [&](const QString&, const QString& Text) { told << Text; }});
  ShowAndWaitForPreview(*window);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QTest::keyClick(window.get(), Qt::Key_F1);
  const QString guide = QString::fromStdString(window->UserGuideFile());
  EXPECT_EQ(shown, QStringList{guide});
  EXPECT_TRUE(shown.value(0).endsWith("/doc/brisolt/README.md")) << shown.value(0).toStdString();
  EXPECT_TRUE(told.isEmpty());
  viewer = false;
  QTest::keyClick(window.get(), Qt::Key_F1);
  EXPECT_EQ(shown.size(), 2);
  ASSERT_EQ(told.size(), 1);
  EXPECT_TRUE(told[0].contains(guide)) << told[0].toStdString();
  EXPECT_TRUE(told[0].contains("xdg-utils")) << told[0].toStdString();
  EXPECT_TRUE(window->LogLines().contains("The user guide is " + guide)) << window->LogLines().join("\n").toStdString();

  // The enlarging shortcut cycles the preview's size like double clicks.
  QTest::keySequence(window.get(), Ui(*window).Enlarge->shortcut());
  EXPECT_EQ(Ui(*window).Preview->width(), 640);
  QTest::keySequence(window.get(), Ui(*window).Enlarge->shortcut());
  QTest::keySequence(window.get(), Ui(*window).Enlarge->shortcut());
  EXPECT_EQ(Ui(*window).Preview->width(), 320);
}

// Restarting puts the window exactly where it was, however often.
TEST_F(MainWindowTest, GeometryIsRestoredExactlyAtEveryStart) {
  QRect place;
  {
    auto window = MakeWindow(SmallCatalogue());
    window->show();
    window->setGeometry(QRect(QPoint(57, 83), window->size() + QSize(41, 29)));
    ASSERT_TRUE(WaitFor([&] { return window->geometry().topLeft() == QPoint(57, 83); }));
    place = window->geometry();
    window->close();
  }
  for (int start = 1; start <= 2; ++start) {
    auto window = MakeWindow(SmallCatalogue());
    window->show();
    EXPECT_EQ(window->geometry(), place) << "start " << start;
    window->close();
  }
}

TEST_F(MainWindowTest, LongLogLinesWrap) {
  auto window = MakeWindow(SmallCatalogue());
  window->show();
  const std::string line = "WARNING => demo_kitchen: artwork picture kitchen_background_with_a_long_name.png has CRC " +
                           std::string(8, 'a') + ", the catalogue " + std::string(8, 'b') + " (" +
                           std::string(120, 'x') + ")";
  window->AddLog(line);
  ASSERT_TRUE(WaitFor([&] { return Ui(*window).Log->document()->lastBlock().layout()->lineCount() > 1; }));
  EXPECT_EQ(Ui(*window).Log->horizontalScrollBar()->maximum(), 0) << "nothing to scroll sideways";
}

// "With Unit" on a game without a unit picture says so in the log; "Remove
// Gradient" greyed out says why.
TEST_F(MainWindowTest, OptionsWithNothingToActOnSaySo) {
  auto window = MakeWindow(SmallCatalogue());
  window->show();
  ASSERT_EQ(window->Game().DriverName, "gnw_alpha");
  Ui(*window).WithUnit->click();
  EXPECT_TRUE(window->LogLines().contains("Note: Alpha has no unit picture; the preview shows its screen alone."))
      << window->LogLines().join("\n").toStdString();
  EXPECT_FALSE(Ui(*window).RemoveGradient->isEnabled());
  EXPECT_TRUE(Ui(*window).RemoveGradient->toolTip().contains("uncheck With Unit"))
      << Ui(*window).RemoveGradient->toolTip().toStdString();
  Ui(*window).WithUnit->click();
  EXPECT_TRUE(Ui(*window).RemoveGradient->isEnabled());
  EXPECT_TRUE(Ui(*window).RemoveGradient->toolTip().contains("no gradient values"))
      << Ui(*window).RemoveGradient->toolTip().toStdString();
  ASSERT_TRUE(WaitFor([&] { return !window->IsPreviewDue() && !window->IsBuildingPreview(); }));
}

// Before any settings are applied, the JPEG quality shows its default.
TEST_F(MainWindowTest, JpegQualityStartsAtItsDefault) {
  auto window = MakeWindow(SmallCatalogue());
  EXPECT_EQ(Ui(*window).JpegQuality->value(), TOptions().JpegQuality);
}

}  // namespace
}  // namespace brisolt

namespace brisolt {
namespace {

// The folder buttons ask through the window's dialogs; a cancelled choice
// changes nothing.
TEST_F(MainWindowTest, BrowseButtonsAskThroughTheWindowsDialogs) {
  auto window = MakeWindow(SmallCatalogue());
  window->show();
  QStringList asked;
  QString answer = "/chosen/in";
  window->SetDialogs({.ChooseFolder = [&](const QString& Title, const QString& Start) {
    asked << Title + " from " + Start;
    return answer;
  }});
  const QString input = Ui(*window).InputFolder->text();
  QTest::mouseClick(Ui(*window).BrowseInput, Qt::LeftButton);
  EXPECT_EQ(Ui(*window).InputFolder->text(), "/chosen/in/");
  answer = "/chosen/out/";
  QTest::mouseClick(Ui(*window).BrowseOutput, Qt::LeftButton);
  EXPECT_EQ(Ui(*window).OutputFolder->text(), "/chosen/out/");
  answer = QString();
  QTest::mouseClick(Ui(*window).BrowseOutput, Qt::LeftButton);
  EXPECT_EQ(Ui(*window).OutputFolder->text(), "/chosen/out/");
  ASSERT_EQ(asked.size(), 3);
  EXPECT_EQ(asked[0], "Input from " + input);
  EXPECT_EQ(asked[2], "Output from /chosen/out/");
  ASSERT_TRUE(WaitFor([&] { return !window->IsPreviewDue() && !window->IsBuildingPreview(); }));
}

}  // namespace
}  // namespace brisolt
