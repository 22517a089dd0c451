/*
 * Supplies the window's dialogs as replaceable functions. SystemDialogs fills every member with a
 * lambda over Qt's standard dialogs, with Parent captured as the owner window. ReplaceDialogs then
 * overlays only the members a replacement set fills, so a caller can answer some dialogs and leave
 * the system ones in place for the rest.
 */
#include "ui/WindowDialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

#include <utility>

namespace brisolt {

TWindowDialogs SystemDialogs(QWidget* Parent) {
  TWindowDialogs d;
  d.ChooseFolder = [Parent](const QString& Title, const QString& Start) {
    return QFileDialog::getExistingDirectory(Parent, Title, Start);
  };
  d.ChooseCatalogue = [Parent](const QString& Title, const QString& Start) {
    return QFileDialog::getOpenFileName(Parent, Title, Start, "Catalogues (*.ini);;All files (*)");
  };
  d.NewCatalogue = [Parent](const QString& Title, const QString& Start) {
    return QFileDialog::getSaveFileName(Parent, Title, Start, "Catalogues (*.ini);;All files (*)");
  };
  d.Ask = [Parent](const QString& Title, const QString& Question) {
    // Yes is the default button; any answer other than Yes, such as closing the box, gives false.
    return QMessageBox::question(Parent, Title, Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
           QMessageBox::Yes;
  };
  // Returns openUrl's result, which is false when the desktop has no viewer for the file.
  d.ShowDocument = [](const QString& File) { return QDesktopServices::openUrl(QUrl::fromLocalFile(File)); };
  d.Tell = [Parent](const QString& Title, const QString& Text) { QMessageBox::information(Parent, Title, Text); };
  return d;
}

// Replacements is taken by value so its functions can be moved out; empty members leave the
// current dialog in place.
void ReplaceDialogs(TWindowDialogs& Dialogs, TWindowDialogs Replacements) {
  if (Replacements.ChooseFolder) Dialogs.ChooseFolder = std::move(Replacements.ChooseFolder);
  if (Replacements.ChooseCatalogue) Dialogs.ChooseCatalogue = std::move(Replacements.ChooseCatalogue);
  if (Replacements.NewCatalogue) Dialogs.NewCatalogue = std::move(Replacements.NewCatalogue);
  if (Replacements.Ask) Dialogs.Ask = std::move(Replacements.Ask);
  if (Replacements.ShowDocument) Dialogs.ShowDocument = std::move(Replacements.ShowDocument);
  if (Replacements.Tell) Dialogs.Tell = std::move(Replacements.Tell);
}

}  // namespace brisolt
