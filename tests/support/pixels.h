#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <utility>

// WCAG contrast ratio of two colours (1 to 21).
double contrast(const QColor& a, const QColor& b);

// The background of a painted row (its most common colour) and the highest contrast any pixel
// of the row has against it: that of its text.
std::pair<QColor, double> row_contrast(const QImage& image, const QRect& row);
