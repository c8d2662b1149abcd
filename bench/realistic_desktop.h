// A desktop as users really capture it, for the benchmarks: a photographic
// wallpaper with sensor grain, a top bar and a dock, a browser page with a
// photo, a code editor, a terminal and a chart, in overlapping framed windows.
// Photo-like content is what makes PNG encoding slow (filters and deflate find
// little to reuse), so this is the image the encoding budgets are held to.
#pragma once

#include <QImage>

namespace frambo::bench {

// The layout is laid out for 5120x2880 and scaled to the size asked for; the
// same size always gives the same pixels. Format_ARGB32_Premultiplied, every
// pixel opaque. Text needs a QGuiApplication (the offscreen platform will do).
QImage makeRealisticDesktop(int width = 5120, int height = 2880);

}  // namespace frambo::bench
