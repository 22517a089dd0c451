#include "ui/PreviewImage.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

namespace brisolt {

TPreviewImage::TPreviewImage(const TPreviewCanvas& Canvas, QWidget* Parent) : QWidget(Parent), FCanvas(Canvas) {
  setFixedSize(TPreviewCanvas::kWidth, TPreviewCanvas::kHeight);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPreviewImage::paintEvent(QPaintEvent*) {
  // The canvas rows are blue, green, red: exactly QImage's BGR888 layout.
  const QImage picture(FCanvas.Scanline(0), TPreviewCanvas::kWidth, TPreviewCanvas::kHeight, TPreviewCanvas::kWidth * 3,
                       QImage::Format_BGR888);
  QPainter painter(this);
  // Enlarged previews keep the emulator's sharp pixels.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(rect(), picture);
}

void TPreviewImage::mouseReleaseEvent(QMouseEvent* Event) {
  if (rect().contains(Event->position().toPoint())) emit MouseUp(Event->button());
  QWidget::mouseReleaseEvent(Event);
}

}  // namespace brisolt
