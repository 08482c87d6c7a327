#pragma once

#include <QColor>

class QImage;

// Contrast as WCAG 2 defines it, for the checks that what the dark theme
// draws stands out from its background.

// The relative luminance of an sRGB colour, 0 (black) to 1 (white).
double relative_luminance(const QColor &colour);

// (lighter + 0.05) / (darker + 0.05), from 1:1 to 21:1.
double contrast_ratio(double luminance, double other);
double contrast_ratio(const QColor &colour, const QColor &other);

struct Coverage
{
    double opaque_share = 0; // of the whole image, each pixel counted by its opacity
    double luminance = 0;    // of the drawing, see coverage()
};

// How much of `image` is drawn, and how bright the drawing is as a whole: the
// mean relative luminance of its pixels weighted by their opacity, which is
// the luminance of the drawing's mean colour in linear light. A glyph of one
// colour gets that colour's luminance; a drawing of several colours counts
// each by the area it covers, as the eye sees it at icon size.
Coverage coverage(const QImage &image);
