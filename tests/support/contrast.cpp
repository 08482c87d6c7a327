/*
 * Rates colours by WCAG luminance and compares them as ratios, and averages a whole picture's
 * luminance pixel by pixel with the same formula.
 */
#include "contrast.h"

#include <QImage>

#include <algorithm>
#include <cmath>

double relative_luminance(const QColor &colour)
{
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) + 0.0722 * linear(colour.blue());
}

double contrast_ratio(double luminance, double other)
{
    // The larger value goes on top, so the order of the arguments doesn't matter.
    return (std::max(luminance, other) + 0.05) / (std::min(luminance, other) + 0.05);
}

double contrast_ratio(const QColor &colour, const QColor &other)
{
    return contrast_ratio(relative_luminance(colour), relative_luminance(other));
}

Coverage coverage(const QImage &picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    double alpha_sum = 0;
    double weighted = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            alpha_sum += colour.alphaF();
            weighted += colour.alphaF() * relative_luminance(colour);
        }
    }
    Coverage result;
    // A null image has no area to divide by and keeps a share of 0.
    if (!image.isNull()) {
        result.opaque_share = alpha_sum / (double(image.width()) * image.height());
    }
    // A fully clear picture gets 0. One opaque white and one opaque black pixel among four, the
    // rest clear, give share 0.5 and luminance 0.5.
    result.luminance = alpha_sum > 0 ? weighted / alpha_sum : 0;
    return result;
}
