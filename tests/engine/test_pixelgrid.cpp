// The pixel grid: a part of a picture (a tile, a band, rows handed on top
// first) has the whole picture's points at their places, for a region of
// doubles and for a deep picture, through the team as well.
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "engine/deeppicture.h"
#include "engine/pixelgrid.h"
#include "engine/pixelstate.h"
#include "engine/rowteam.h"

namespace {

struct PartCase {
    const char* what;
    int32_t col0, row0, cx, cy;
    bool fTopDown;
    // A part of that part, or cx 0 for none.
    int32_t col1, row1, cx1, cy1;
    bool fTopDown1;
};

const PartCase PartCases[] = {
    {"whole", 0, 0, 37, 23, false, 0, 0, 0, 0, false},
    {"whole, top down", 0, 0, 37, 23, true, 0, 0, 0, 0, false},
    {"inner tile", 5, 3, 11, 7, false, 0, 0, 0, 0, false},
    {"inner tile, top down", 5, 3, 11, 7, true, 0, 0, 0, 0, false},
    {"top right corner, top down", 30, 19, 7, 4, true, 0, 0, 0, 0, false},
    {"band of a top-down tile", 4, 2, 20, 15, true, 3, 5, 9, 6, false},
    {"top-down band of a top-down tile", 4, 2, 20, 15, true, 3, 5, 9, 6, true},
    {"top-down band of a tile", 4, 2, 20, 15, false, 0, 9, 20, 6, true},
};

// Where grid row r of each case lies in the whole picture, worked out from
// the case's numbers alone.
int32_t WholeRow(int32_t row0, int32_t cy, bool fTopDown, int32_t r)
{
    return fTopDown ? row0 + cy - 1 - r : row0 + r;
}

struct Placed {
    PixelGrid grid;
    std::vector<int32_t> wholeCol, wholeRow;  // of each of its columns and rows
};

Placed PartOf(const PixelGrid& whole, const PartCase& c)
{
    Placed p{whole.Part(c.col0, c.row0, c.cx, c.cy, c.fTopDown), {}, {}};
    for (int32_t i = 0; i < c.cx; ++i)
        p.wholeCol.push_back(c.col0 + i);
    for (int32_t r = 0; r < c.cy; ++r)
        p.wholeRow.push_back(WholeRow(c.row0, c.cy, c.fTopDown, r));
    if (c.cx1 > 0) {
        Placed q{p.grid.Part(c.col1, c.row1, c.cx1, c.cy1, c.fTopDown1), {}, {}};
        for (int32_t i = 0; i < c.cx1; ++i)
            q.wholeCol.push_back(p.wholeCol[static_cast<size_t>(c.col1 + i)]);
        for (int32_t r = 0; r < c.cy1; ++r)
            q.wholeRow.push_back(p.wholeRow[static_cast<size_t>(WholeRow(c.row1, c.cy1, c.fTopDown1, r))]);
        return q;
    }
    return p;
}

TEST(PixelGrid, APartHasTheWholesPointsAtTheirPlaces)
{
    const double reLeft = -1.79, reRight = -1.74, imBottom = -0.02, imTop = 0.02;
    const PixelGrid whole = PixelGrid::OfRegion(reLeft, reRight, imBottom, imTop, 37, 23);
    // The whole picture as a view lays it out: x by repeated addition, y by
    // the row formula.
    std::vector<double> xs;
    for (double x = reLeft; xs.size() < 37; x += (reRight - reLeft) / 37)
        xs.push_back(x);
    for (const PartCase& c : PartCases) {
        SCOPED_TRACE(c.what);
        const Placed p = PartOf(whole, c);
        ASSERT_EQ(p.grid.Columns(), static_cast<int32_t>(p.wholeCol.size()));
        ASSERT_EQ(p.grid.Rows(), static_cast<int32_t>(p.wholeRow.size()));
        for (int32_t i = 0; i < p.grid.Columns(); ++i) {
            EXPECT_EQ(p.grid.Xs()[i], xs[static_cast<size_t>(p.wholeCol[i])]) << "column " << i;
            EXPECT_EQ(p.grid.PictureColumn(i), p.wholeCol[i]) << "column " << i;
        }
        for (int32_t r = 0; r < p.grid.Rows(); ++r) {
            const int32_t row = p.wholeRow[static_cast<size_t>(r)];
            EXPECT_EQ(p.grid.Y(r), ((imTop - imBottom) * row) / 23 + imBottom) << "row " << r;
            EXPECT_EQ(p.grid.PictureRow(r), row) << "row " << r;
        }
    }
}

// Every count of the grid through the team, row by row.
std::vector<std::vector<int32_t>> TeamCounts(const PixelGrid& grid, int32_t limit, bool fIdle)
{
    RowPassInput in{};
    in.grid = grid;
    in.limit = limit;
    in.pbState = nullptr;
    in.fIdleClass = fIdle;
    in.fCounts = true;
    RowPass pass(std::move(in));
    std::vector<std::vector<int32_t>> rows;
    for (int32_t r = 0; r < grid.Rows(); ++r) {
        EXPECT_TRUE(pass.WaitRow(r));
        rows.emplace_back(pass.RowCounts(r), pass.RowCounts(r) + grid.Columns());
        pass.RowWritten(r);
    }
    return rows;
}

// Each kernel counts a part's points as the whole picture's at their
// places: the lanes of doubles, and the deep kernel, which finds its
// pixels by the picture's own columns and rows.
TEST(PixelGridInTheTeam, APartsCountsAreTheWholesAtTheirPlaces)
{
    const int32_t limit = 3000;
    DeepRegion region;
    ASSERT_TRUE(SetDeepRegion(&region, "-0.743643887037158704752191506114774", "0.131825904205311970493132056385139",
                              FloatExp{1.0, -45}, 37, 23));
    auto picture = std::make_shared<DeepPicture>();
    ASSERT_TRUE(MakeDeepPicture(region, limit, true, nullptr, nullptr, nullptr, picture.get()));
    const struct {
        const char* what;
        PixelGrid whole;
    } kinds[] = {
        {"doubles", PixelGrid::OfRegion(-0.7436445, -0.7436430, 0.1318250, 0.1318259, 37, 23)},
        {"deep", PixelGrid::OfDeep(picture)},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.what);
        const std::vector<std::vector<int32_t>> whole = TeamCounts(kind.whole, limit, false);
        // Counts that differ from pixel to pixel, so that a point out of
        // its place shows.
        std::set<int32_t> distinct;
        for (const auto& row : whole)
            distinct.insert(row.begin(), row.end());
        ASSERT_GT(distinct.size(), 100u);
        for (const PartCase& c : PartCases) {
            SCOPED_TRACE(c.what);
            const Placed p = PartOf(kind.whole, c);
            for (bool fIdle : {false, true}) {
                const std::vector<std::vector<int32_t>> part = TeamCounts(p.grid, limit, fIdle);
                for (int32_t r = 0; r < p.grid.Rows(); ++r)
                    for (int32_t i = 0; i < p.grid.Columns(); ++i)
                        ASSERT_EQ(part[r][i], whole[p.wholeRow[r]][p.wholeCol[i]]) << i << "," << r << " idle " << fIdle;
            }
        }
    }
}

}  // namespace
