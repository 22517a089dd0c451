/*
 * Builds every control of the main window, lays them out and returns pointers to them in a
 * TWindowControls. Each widget is parented to the central widget or the settings panel, and the
 * preview is moved into its scroll area, so Qt deletes them all along with the window. The layout
 * stacks the settings panel, the log, the progress bar and the button row from top to bottom.
 * Tooltips and the tab order are set only after every control exists, and the window connects the
 * signals afterwards.
 */
#include "ui/WindowControls.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <vector>

#include "runs/OptionTable.h"
#include "ui/LogPane.h"
#include "ui/OptionPanel.h"
#include "ui/PreviewImage.h"

namespace brisolt {

namespace {

// The fixed width of 67 pixels puts the fields of all four top rows in one column.
QLabel* MakeLabel(const QString& Caption, int Width, QWidget* Parent) {
  auto* label = new QLabel(Caption, Parent);
  label->setFixedWidth(Width);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return label;
}

// The tooltips of the catalogue row, the log and the command buttons.
void SetTooltips(TWindowControls& c) {
  c.CataloguePath->setToolTip("The catalogue (games.ini) that lists the games and where their files are");
  c.BrowseCatalogue->setToolTip("Open another catalogue (File > New Catalogue starts a new one)");
  c.ScreenLabel->setToolTip("The screen of a two-screen game the preview shows; right click switches");
  c.Log->setToolTip("What the conversions and imports report; errors in red");
  c.Convert->setToolTip("Convert the game shown into its game file (.bin) and thumbnail (.jpg)");
  c.ConvertAll->setToolTip("Convert every game of the catalogue");
  c.Abort->setToolTip("Stop the conversion or import that is going");
  c.ImportMame->setToolTip(
      "Add the games of a MAME folder (with roms and artwork) to the catalogue; "
      "a catalogue you cannot write is copied to your data folder first");
  c.About->setToolTip("About Brisolt: its version");
}

}  // namespace

// Leaves the TMenuActions part of the result untouched; only the controls of the window's body are
// made here.
TWindowControls CreateWindowControls(QMainWindow& Window, const TPreviewCanvas& Canvas) {
  TWindowControls c;
  auto* central = new QWidget(&Window);
  Window.setCentralWidget(central);
  auto* outer = new QVBoxLayout(central);
  outer->setContentsMargins(8, 8, 8, 8);
  outer->setSpacing(6);

  // The top panel: game, folders, options and preview.
  c.SettingsPanel = new QWidget(central);
  // No margins of its own, since the outer layout already keeps 8 pixels from the window's edge.
  auto* panel = new QVBoxLayout(c.SettingsPanel);
  panel->setContentsMargins(0, 0, 0, 0);
  panel->setSpacing(6);

  auto* top = new QGridLayout();
  top->setHorizontalSpacing(6);
  top->setVerticalSpacing(6);
  c.GameList = new QComboBox(c.SettingsPanel);
  c.GameList->setEditable(false);
  c.GameList->setMaxVisibleItems(30);
  c.InputFolder = new QLineEdit(c.SettingsPanel);
  c.BrowseInput = new QPushButton("...", c.SettingsPanel);
  c.OutputFolder = new QLineEdit(c.SettingsPanel);
  c.BrowseOutput = new QPushButton("...", c.SettingsPanel);
  c.CataloguePath = new QLineEdit(c.SettingsPanel);
  // Shown, not typed into: drawn without a frame on the window's background.
  c.CataloguePath->setReadOnly(true);
  c.CataloguePath->setFrame(false);
  c.CataloguePath->setFocusPolicy(Qt::ClickFocus);
  QPalette shown = c.CataloguePath->palette();
  // The Base colour is set to the Window colour, so the read-only field looks like a label while
  // its text can still be selected.
  shown.setColor(QPalette::Base, shown.color(QPalette::Window));
  c.CataloguePath->setPalette(shown);
  c.BrowseCatalogue = new QPushButton("...", c.SettingsPanel);
  for (QPushButton* button : {c.BrowseInput, c.BrowseOutput, c.BrowseCatalogue}) {
    button->setFixedWidth(28);
    // None of the browse buttons becomes an automatic default button, so pressing Enter in a field
    // does not trigger them.
    button->setAutoDefault(false);
  }
  top->addWidget(MakeLabel("Game", 67, c.SettingsPanel), 0, 0);
  // The game list spans columns 1 and 2 because it has no browse button beside it.
  top->addWidget(c.GameList, 0, 1, 1, 2);
  top->addWidget(MakeLabel("Input", 67, c.SettingsPanel), 1, 0);
  top->addWidget(c.InputFolder, 1, 1);
  top->addWidget(c.BrowseInput, 1, 2);
  top->addWidget(MakeLabel("Output", 67, c.SettingsPanel), 2, 0);
  top->addWidget(c.OutputFolder, 2, 1);
  top->addWidget(c.BrowseOutput, 2, 2);
  top->addWidget(MakeLabel("Catalogue", 67, c.SettingsPanel), 3, 0);
  top->addWidget(c.CataloguePath, 3, 1);
  top->addWidget(c.BrowseCatalogue, 3, 2);
  // Only the field column stretches; the labels and the buttons keep their fixed widths.
  top->setColumnStretch(1, 1);
  panel->addLayout(top);
  c.GameList->setToolTip("The game to preview and convert, from the catalogue games.ini");
  c.InputFolder->setToolTip("Folder of the MAME artwork and ROM files the catalogue names");
  c.BrowseInput->setToolTip("Choose the input folder");
  c.OutputFolder->setToolTip("Folder that receives the game files (.bin) and thumbnails (.jpg)");
  c.BrowseOutput->setToolTip("Choose the output folder");

  auto* middle = new QHBoxLayout();
  middle->setSpacing(6);
  c.Options = new TOptionPanel(c.SettingsPanel);
  // Aligned to the top so the option panel keeps its own height beside a taller preview.
  middle->addWidget(c.Options, 0, Qt::AlignTop);

  // The preview and, below it, which screen of a two-screen game it shows.
  auto* previewColumn = new QVBoxLayout();
  previewColumn->setSpacing(2);
  // Made without a parent; setWidget below gives the scroll area ownership of it.
  c.Preview = new TPreviewImage(Canvas);
  c.Preview->setToolTip(
      "Preview. Double click: enlarge; right click: other screen of a two-screen game; "
      "click: reload the game from the catalogue");
  c.PreviewBox = new QScrollArea(c.SettingsPanel);
  c.PreviewBox->setFrameShape(QFrame::NoFrame);
  // The preview keeps its own size instead of following the box, and the box is fixed to the
  // preview's size at creation, so a larger picture scrolls inside it.
  c.PreviewBox->setWidgetResizable(false);
  c.PreviewBox->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  c.PreviewBox->setWidget(c.Preview);
  c.PreviewBox->setFixedSize(c.Preview->size());
  c.ScreenLabel = new QLabel(c.SettingsPanel);
  c.ScreenLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  previewColumn->addWidget(c.PreviewBox, 0, Qt::AlignTop | Qt::AlignLeft);
  previewColumn->addWidget(c.ScreenLabel);
  previewColumn->addStretch(1);
  middle->addLayout(previewColumn);
  // The trailing stretch keeps the options and the preview against the left edge when the window
  // widens.
  middle->addStretch(1);
  panel->addLayout(middle);
  outer->addWidget(c.SettingsPanel);

  // The log and the command buttons.
  c.Log = new TLogPane(central);
  c.Log->setMinimumHeight(118);
  // Stretch factor 1: extra window height goes to the log.
  outer->addWidget(c.Log, 1);

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(6);
  c.Convert = new QPushButton("Convert", central);
  c.ConvertAll = new QPushButton("Convert All", central);
  c.Abort = new QPushButton("Abort", central);
  c.ImportMame = new QPushButton("Import MAME folder\u2026", central);
  c.About = new QPushButton("?", central);
  c.About->setFixedWidth(28);
  // The reason label goes right after Abort with stretch 1, giving the row Convert, Convert All,
  // Abort, reason, Import, "?", so the last two sit at the right edge.
  for (QPushButton* button : {c.Convert, c.ConvertAll, c.Abort, c.ImportMame, c.About}) {
    button->setAutoDefault(false);
    if (button != c.About) button->setMinimumWidth(75);
    buttons->addWidget(button);
    if (button == c.Abort) {
      c.ConvertState = new QLabel(central);
      c.ConvertState->setWordWrap(true);
      c.ConvertState->setToolTip("Why \"Convert\" is greyed out");
      buttons->addWidget(c.ConvertState, 1);
    }
  }
  // How far a run has come, under the log; shown only during a run.
  c.Progress = new QProgressBar(central);
  c.Progress->setTextVisible(true);
  c.Progress->setToolTip("How far the conversion has come: the game, and the segments of that game");
  c.Progress->setVisible(false);
  // The progress bar is added before the buttons, so it sits between the log and the button row.
  outer->addWidget(c.Progress);
  outer->addLayout(buttons);

  // The tab order: the top rows, the options in the table's order, then the log and the buttons.
  std::vector<QWidget*> order = {c.GameList,     c.InputFolder,   c.BrowseInput,    c.OutputFolder,
                                 c.BrowseOutput, c.CataloguePath, c.BrowseCatalogue};
  // Option rows whose panel has no control (Control returns null) are left out of the tab order.
  for (const TOptionRow& row : OptionTable())
    if (QWidget* control = c.Options->Control(row.Id)) order.push_back(control);
  order.insert(order.end(), {c.Log, c.Convert, c.ConvertAll, c.Abort, c.ImportMame, c.About});
  // Each consecutive pair is linked, so Tab runs through the vector from the game list to "?".
  for (size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);

  // Single-shot and parented to the window; its interval is not set here.
  c.ClickDelay = new QTimer(&Window);
  c.ClickDelay->setSingleShot(true);
  SetTooltips(c);
  return c;
}

}  // namespace brisolt
