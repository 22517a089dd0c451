#include "ui/LogPane.h"

#include <QFontDatabase>
#include <QScrollBar>
#include <QTextBlock>

namespace brisolt {

TLogPane::TLogPane(QWidget* Parent) : QPlainTextEdit(Parent) {
  setReadOnly(true);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setMaximumBlockCount(0);  // never trimmed
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

void TLogPane::Clear() {
  clear();
  FLineCount = 0;
}

void TLogPane::AddLine(const QString& Text) {
  // An empty pane holds one empty block, which the first line fills.
  appendPlainText(Text);
  ++FLineCount;
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

QStringList TLogPane::Lines() const {
  QStringList lines;
  if (FLineCount == 0) return lines;
  for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next())
    lines << block.text();
  return lines;
}

}  // namespace brisolt
