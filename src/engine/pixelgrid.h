// Where the points of a picture lie, column by column and row by row; one
// grid for the views, the exported and rendered pictures, their tiles and
// bands. Two kinds:
// - a region of doubles: column c at x_c, from the left edge by repeated
//   addition of the pixel width (x_0 = reLeft, x_{c+1} = x_c + dx with dx =
//   (reRight - reLeft) / cx), as the pixels are laid out; row r (0 the
//   bottom one) at ((imTop - imBottom) * r) / cy + imBottom;
// - a deep picture: pixel (c, r) at its offsets from the picture's centre
//   (engine/deeppicture.h).
// A grid may be a part of its picture (a tile, a band, rows handed on top
// first): its column c is the picture's column col0 + c, its row r the
// picture's row row0 + r, or row0 - r for a grid whose rows run down.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct DeepPicture;

// The x of every column: from reLeft by repeated addition of the pixel
// width, as the pixels are laid out.
std::vector<double> ColumnXs(double reLeft, double reRight, int32_t cx);

class PixelGrid {
public:
    // An empty grid of doubles.
    PixelGrid() = default;
    // The whole cx by cy picture of a region of doubles.
    static PixelGrid OfRegion(double reLeft, double reRight, double imBottom, double imTop, int32_t cx, int32_t cy);
    // A cx by cy grid of doubles with the columns' x given (cx of them): a
    // picture whose columns someone else laid out.
    static PixelGrid OfColumns(std::vector<double> xs, double imBottom, double imTop, int32_t cy);
    // The whole deep picture. It is held, unchanged, as long as the grid.
    static PixelGrid OfDeep(std::shared_ptr<const DeepPicture> picture);

    // Columns [col0, col0 + cx) and rows [row0, row0 + cy) of this grid,
    // rows counted from its bottom; with fTopDown the part's row 0 is the
    // top one of them.
    PixelGrid Part(int32_t col0, int32_t row0, int32_t cx, int32_t cy, bool fTopDown) const;

    int32_t Columns() const { return m_cx; }
    int32_t Rows() const { return m_cy; }

    // A deep grid's picture; null for a grid of doubles.
    const DeepPicture* Deep() const { return m_deep.get(); }

    // A grid of doubles: the columns' x (Columns() of them) and the y of
    // row r of the grid.
    const double* Xs() const { return m_xs.data(); }
    double Y(int32_t r) const
    {
        const int32_t row = PictureRow(r);
        return ((m_imTop - m_imBottom) * row) / m_cyPicture + m_imBottom;
    }

    // The picture's column and row of the grid's column c and row r.
    int32_t PictureColumn(int32_t c) const { return m_col0 + c; }
    int32_t PictureRow(int32_t r) const { return m_fTopDown ? m_row0 - r : m_row0 + r; }

private:
    int32_t m_cx = 0, m_cy = 0;
    int32_t m_col0 = 0, m_row0 = 0;  // the picture's column and row of the grid's first ones
    bool m_fTopDown = false;
    // Doubles: the grid's own columns' x, and what the row formula needs.
    std::vector<double> m_xs;
    double m_imBottom = 0, m_imTop = 0;
    int32_t m_cyPicture = 1;
    // Deep.
    std::shared_ptr<const DeepPicture> m_deep;
};
