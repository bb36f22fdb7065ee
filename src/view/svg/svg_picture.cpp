// The SVG picture of the plot, for builds whose Qt has its Svg module.
#include <qcustomplot.h>

#include <QSvgGenerator>

#include "view/picture_format.h"

namespace ionlog {

std::vector<PictureFormat> OptionalPictureFormats() {
  return {{"SVG image (*.svg)", ".svg",
           [](QCustomPlot& plot, const QString& path, const QString& title) {
             QSvgGenerator svg;
             svg.setFileName(path);
             svg.setSize(plot.size());
             svg.setViewBox(plot.rect());
             svg.setTitle(title);
             QCPPainter painter;
             if (!painter.begin(&svg)) return false;
             plot.toPainter(&painter, plot.width(), plot.height());
             return painter.end();
           }}};
}

}  // namespace ionlog
