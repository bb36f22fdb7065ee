// PNG and PDF pictures of the plot, drawn by QCustomPlot itself.
#include "view/picture_format.h"

#include <qcustomplot.h>

namespace ionlog {

std::vector<PictureFormat> PictureFormats() {
  std::vector<PictureFormat> formats = {
      {"PNG image (*.png)", ".png",
       [](QCustomPlot& plot, const QString& path, const QString&) {
         return plot.savePng(path, plot.width(), plot.height());
       }},
      {"PDF document (*.pdf)", ".pdf",
       [](QCustomPlot& plot, const QString& path, const QString& title) {
         return plot.savePdf(path, plot.width(), plot.height(), QCP::epAllowCosmetic, "ionlog",
                             title);
       }},
  };
  for (PictureFormat& format : OptionalPictureFormats()) formats.push_back(std::move(format));
  return formats;
}

}  // namespace ionlog
