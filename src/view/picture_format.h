// SPDX-License-Identifier: GPL-3.0-or-later
// The formats the plot window saves its picture in: PNG and PDF everywhere,
// and SVG where Qt has its Svg module.
#pragma once

#include <QSize>
#include <QString>
#include <vector>

class QCustomPlot;

namespace ionlog {

struct PictureFormat {
  QString filter;     // the file dialog's filter, "Рисунок PNG (*.png)"
  QString extension;  // with its dot, ".png"
  // Draws the plot at size (pixels) into path; false when the file could not be written.
  bool (*write)(QCustomPlot& plot, const QString& path, QSize size, const QString& title);
};

// The formats this build writes, PNG first.
std::vector<PictureFormat> PictureFormats();

// The formats that need an optional Qt module: one file per choice, the build
// compiles the one its Qt allows.
std::vector<PictureFormat> OptionalPictureFormats();

}  // namespace ionlog
