// SPDX-License-Identifier: GPL-3.0-or-later
// The SVG picture of the plot, for builds whose Qt has its Svg module.
#include <qcustomplot.h>

#include <QSvgGenerator>

#include "view/picture_format.h"

namespace ionlog {

std::vector<PictureFormat> OptionalPictureFormats() {
  return {{"Рисунок SVG (*.svg)", ".svg",
           [](QCustomPlot& plot, const QString& path, QSize size, const QString& title) {
             QSvgGenerator svg;
             svg.setFileName(path);
             svg.setSize(size);
             svg.setViewBox(QRect(QPoint(0, 0), size));
             svg.setTitle(title);
             QCPPainter painter;
             if (!painter.begin(&svg)) return false;
             plot.toPainter(&painter, size.width(), size.height());
             return painter.end();
           }}};
}

}  // namespace ionlog
