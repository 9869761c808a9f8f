/*
 * Builds grids over a picture, either from a list of column x values with a row formula or from a
 * shared deep picture. Part composes offset and direction, so a part of a part still addresses the
 * whole picture's rows and columns.
 */
#include "engine/pixelgrid.h"

#include <algorithm>
#include <cassert>

#include "engine/deeppicture.h"

std::vector<double> ColumnXs(double reLeft, double reRight, int32_t cx)
{
    std::vector<double> xs(static_cast<size_t>(std::max(cx, 0)));
    // With cx of 0 the quotient is unusable, but xs is then empty and the loop never reads it.
    const double dx = (reRight - reLeft) / cx;
    double x = reLeft;
    for (double& v : xs) {
        v = x;
        x += dx;
    }
    return xs;
}

PixelGrid PixelGrid::OfRegion(double reLeft, double reRight, double imBottom, double imTop, int32_t cx, int32_t cy)
{
    return OfColumns(ColumnXs(reLeft, reRight, cx), imBottom, imTop, cy);
}

PixelGrid PixelGrid::OfColumns(std::vector<double> xs, double imBottom, double imTop, int32_t cy)
{
    PixelGrid g;
    g.m_cx = static_cast<int32_t>(xs.size());
    g.m_cy = std::max(cy, 0);
    g.m_xs = std::move(xs);
    g.m_imBottom = imBottom;
    g.m_imTop = imTop;
    g.m_cyPicture = cy;
    return g;
}

PixelGrid PixelGrid::OfDeep(std::shared_ptr<const DeepPicture> picture)
{
    PixelGrid g;
    g.m_cx = picture->cx;
    g.m_cy = picture->cy;
    // Moved last, since the sizes above are read through the pointer.
    g.m_deep = std::move(picture);
    return g;
}

PixelGrid PixelGrid::Part(int32_t col0, int32_t row0, int32_t cx, int32_t cy, bool fTopDown) const
{
    assert(col0 >= 0 && row0 >= 0 && cx >= 0 && cy >= 0 && col0 + cx <= m_cx && row0 + cy <= m_cy);
    PixelGrid g;
    g.m_cx = cx;
    g.m_cy = cy;
    g.m_col0 = PictureColumn(col0);
    // The part's first row is its bottom one or, running down, its top one;
    // its rows run as this grid's do, or against them.
    g.m_row0 = PictureRow(fTopDown ? row0 + cy - 1 : row0);
    // Two reversals cancel: a top-down part of 10 rows has m_row0 9, and its own full top-down
    // part starts at PictureRow(9) = 0 and runs up.
    g.m_fTopDown = m_fTopDown != fTopDown;
    if (!m_deep) {
        g.m_xs.assign(m_xs.begin() + col0, m_xs.begin() + col0 + cx);
        g.m_imBottom = m_imBottom;
        g.m_imTop = m_imTop;
        // The whole picture's height, not cy, so Y gives a part's rows exactly the picture's
        // values.
        g.m_cyPicture = m_cyPicture;
    }
    g.m_deep = m_deep;
    return g;
}
