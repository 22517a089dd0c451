// TLogPane: the log pane of the main window. One entry is one line (the empty
// text an empty line), in a fixed-pitch font, never wrapped and never trimmed.
#pragma once

#include <QPlainTextEdit>
#include <QStringList>

namespace brisolt {

class TLogPane : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit TLogPane(QWidget* Parent = nullptr);

  // Removes every line.
  void Clear();

  // Appends Text as the new last line and keeps it in view.
  void AddLine(const QString& Text);

  // The lines of the pane, in order.
  QStringList Lines() const;

 private:
  int FLineCount = 0;  // an empty pane and a pane with one empty line look alike
};

}  // namespace brisolt
