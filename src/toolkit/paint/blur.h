#pragma once

#include <QImage>

namespace frambo {

// Blurs a premultiplied ARGB image in place with an approximate Gaussian of
// standard deviation `sigma` pixels: three box blurs in each direction, which
// stays linear in the image size whatever the sigma. Pixels beyond the edges
// count as transparent, so leave a margin of about 3 sigma around the content.
void gaussianBlur(QImage &image, double sigma);

// The Gaussian sigma of a blur given as a radius, as text shadows state it.
inline double sigmaForBlurRadius(double radius) { return radius > 0 ? radius * 0.57735 + 0.5 : 0; }

}  // namespace frambo
