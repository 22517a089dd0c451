#include "ui/WindowIcon.h"

#include <QFile>
#include <QImage>
#include <QPixmap>

#include "imaging/SvgRender.h"

// Resources of a static library register only when asked to.
static void RegisterIconResource() { Q_INIT_RESOURCE(brisolt); }

namespace brisolt {

QIcon BrisoltIcon() {
  RegisterIconResource();
  QFile file(":/brisolt.svg");
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray svg = file.readAll();
  QIcon icon;
  // Rendered by the program's own SVG renderer: Qt's needs a plug-in of its own.
  for (const uint32_t size : {16u, 24u, 32u, 48u, 64u, 128u, 256u}) {
    TSvgRaster raster;
    TSvgError error;
    if (!RenderSvg(svg.constData(), static_cast<size_t>(svg.size()), size, size, std::string(), raster, error))
      continue;
    const QImage image(raster.Rgba.data(), static_cast<int>(raster.Width), static_cast<int>(raster.Height),
                       static_cast<qsizetype>(raster.Width) * 4, QImage::Format_RGBA8888);
    icon.addPixmap(QPixmap::fromImage(image.copy()));
  }
  return icon;
}

}  // namespace brisolt
