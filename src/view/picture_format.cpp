// SPDX-License-Identifier: GPL-3.0-or-later
// PNG and PDF pictures of the plot, drawn by QCustomPlot itself.
#include "view/picture_format.h"

#include <qcustomplot.h>

namespace ionlog {

// Lists the formats a picture can be saved in, each with a function that draws the plot into a
// file: PNG first, because SavePicture falls back on the front entry for a path with an unknown
// extension, then PDF, then the optional ones.
std::vector<PictureFormat> PictureFormats() {
  std::vector<PictureFormat> formats = {
      {"Рисунок PNG (*.png)", ".png",
       [](QCustomPlot& plot, const QString& path, QSize size, const QString&) {
         return plot.savePng(path, size.width(), size.height());
       }},
      {"Документ PDF (*.pdf)", ".pdf",
       [](QCustomPlot& plot, const QString& path, QSize size, const QString& title) {
         return plot.savePdf(path, size.width(), size.height(), QCP::epAllowCosmetic, "ionlog",
                             title);
       }},
  };
  for (PictureFormat& format : OptionalPictureFormats()) formats.push_back(std::move(format));
  return formats;
}

}  // namespace ionlog
