// TPreviewImage: the picture control of the main window. It shows the preview
// canvas scaled to its own size and reports mouse-button releases.
#pragma once

#include <QWidget>

#include "common/PreviewCanvas.h"

namespace brisolt {

class TPreviewImage : public QWidget {
  Q_OBJECT

 public:
  TPreviewImage(const TPreviewCanvas& Canvas, QWidget* Parent = nullptr);

 signals:
  void MouseUp(Qt::MouseButton Button);

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;

 private:
  const TPreviewCanvas& FCanvas;
};

}  // namespace brisolt
