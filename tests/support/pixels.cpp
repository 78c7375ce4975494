/*
 * Computes WCAG contrast ratios from sRGB relative luminance, and for a painted row finds its most
 * common colour and the strongest contrast any of its pixels has against it.
 */
#include "support/pixels.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace {

double luminance(const QColor& c)
{
    auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

} // namespace

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    // The brighter luminance goes on top, so the ratio is at least 1: black against white gives (1
    // + 0.05) / (0 + 0.05) = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::pair<QColor, double> row_contrast(const QImage& image, const QRect& row)
{
    QHash<QRgb, int> count;
    const QRect area = row & image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++count[image.pixel(x, y)];
    // A row entirely outside the image yields an invalid colour and a ratio of 1.
    if (count.isEmpty())
        return {QColor(), 1.0};
    QRgb background = count.begin().key();
    for (auto it = count.begin(); it != count.end(); ++it)
        if (it.value() > count[background])
            background = it.key();
    double best = 1.0;
    for (auto it = count.begin(); it != count.end(); ++it)
        best = std::max(best, contrast(QColor(it.key()), QColor(background)));
    return {QColor(background), best};
}
