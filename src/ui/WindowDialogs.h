// TWindowDialogs: the dialogs the window puts to the user, each replaceable
// (the tests answer them). The file dialogs return the chosen path, or an
// empty text when the user cancels: ChooseFolder a folder, ChooseCatalogue an
// existing catalogue, NewCatalogue the name of a new one. Ask puts a
// yes-or-no question (true: yes). Tell shows a message. ShowDocument opens a
// text file (the user guide) in the desktop's viewer; false when there is none.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace brisolt {

struct TWindowDialogs {
  std::function<QString(const QString& Title, const QString& Start)> ChooseFolder = nullptr;
  std::function<QString(const QString& Title, const QString& Start)> ChooseCatalogue = nullptr;
  std::function<QString(const QString& Title, const QString& Start)> NewCatalogue = nullptr;
  std::function<bool(const QString& Title, const QString& Question)> Ask = nullptr;
  std::function<bool(const QString& File)> ShowDocument = nullptr;
  std::function<void(const QString& Title, const QString& Text)> Tell = nullptr;
};

// The system's dialogs, over Parent.
TWindowDialogs SystemDialogs(QWidget* Parent);
// Takes the dialogs Replacements gives; the others stay.
void ReplaceDialogs(TWindowDialogs& Dialogs, TWindowDialogs Replacements);

}  // namespace brisolt
