// TLogPane: the log pane of the main window. One entry is one line (the empty
// text an empty line), in a fixed-pitch font, never wrapped and never trimmed.
#pragma once

#include <QColor>
#include <QPlainTextEdit>
#include <QStringList>

namespace brisolt {

class TLogPane : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit TLogPane(QWidget* Parent = nullptr);

  // Removes every line.
  void Clear();

  // Appends Text as the new last line, kept in view while the pane shows its
  // end (a user reading back keeps their place). Lines beginning "ERROR => "
  // show in bold red, "WARNING => " and an import's ": skipped: " lines in
  // bold orange, the line "ABORTED" in bold blue-grey.
  void AddLine(const QString& Text);

  // The colour a line is shown in; invalid for the pane's usual text colour.
  static QColor LineColor(const QString& Text);

  // The lines of the pane, in order.
  QStringList Lines() const;

 private:
  int FLineCount = 0;  // an empty pane and a pane with one empty line look alike
};

}  // namespace brisolt
