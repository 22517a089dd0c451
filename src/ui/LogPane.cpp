#include "ui/LogPane.h"

#include <QFontDatabase>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace brisolt {

TLogPane::TLogPane(QWidget* Parent) : QPlainTextEdit(Parent) {
  setReadOnly(true);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);  // long lines (CRCs of a mismatch) stay readable
  setMaximumBlockCount(0);                       // never trimmed
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

void TLogPane::Clear() {
  clear();
  FLineCount = 0;
}

QColor TLogPane::LineColor(const QString& Text) {
  if (Text.startsWith("ERROR => ")) return QColor(0xC0, 0x00, 0x00);
  if (Text.startsWith("WARNING => ")) return QColor(0xA0, 0x50, 0x00);
  // An abort is the user's choice, not a fault: told in a calm blue-grey.
  if (Text == "ABORTED") return QColor(0x40, 0x60, 0x80);
  // A driver the import skipped ("gnw_x: skipped: <reason>") is a warning.
  if (Text.contains(": skipped: ")) return QColor(0xA0, 0x50, 0x00);
  return QColor();
}

void TLogPane::AddLine(const QString& Text) {
  // The pane follows new lines only while it shows the end: a user reading
  // back keeps their place.
  QScrollBar* bar = verticalScrollBar();
  const bool following = bar->value() >= bar->maximum();
  const int place = bar->value();
  // An empty pane holds one empty block, which the first line fills.
  appendPlainText(Text);
  ++FLineCount;
  // Error, warning and abort lines stand out: coloured and bold.
  // Every line gets its own format, so no colour runs on into the next line.
  const QColor colour = LineColor(Text);
  QTextCursor cursor(document()->lastBlock());
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  QTextCharFormat format;
  if (colour.isValid()) {
    format.setForeground(colour);
    format.setFontWeight(QFont::Bold);
  }
  cursor.setCharFormat(format);
  bar->setValue(following ? bar->maximum() : place);
}

QStringList TLogPane::Lines() const {
  QStringList lines;
  if (FLineCount == 0) return lines;
  for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) lines << block.text();
  return lines;
}

}  // namespace brisolt
