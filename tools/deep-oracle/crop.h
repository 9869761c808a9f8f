// The counts of a crop of pixels around a centre, each pixel's point taken
// exactly, shared out over threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <mpfr.h>

struct CropPlan {
    std::string re, im;  // the centre, rounded to `bits` bits
    long bits = 0;
    long log2Spacing = 0;
    int width = 0, height = 0;
    int32_t limit = 0;
};

// Pixel (i, j) is re(C) + (i - width/2) 2^s, im(C) + (j - height/2) 2^s.
class CropPoints {
public:
    explicit CropPoints(const CropPlan& plan);
    ~CropPoints();
    CropPoints(const CropPoints&) = delete;
    CropPoints& operator=(const CropPoints&) = delete;

    // The precision at which every pixel's point is exact.
    mpfr_prec_t ExactBits() const { return exactBits_; }
    // Sets (cre, cim), both of ExactBits(), to pixel (i, j); false if a
    // rounding happened (which the chosen precision rules out).
    bool Point(int i, int j, mpfr_ptr cre, mpfr_ptr cim) const;

private:
    CropPlan plan_;
    mpfr_prec_t exactBits_;
    mpfr_t centreRe_, centreIm_;
};

// A pixel whose counts differed between precisions, and the counts from
// the lowest precision up to the last, which agreed with the one before it.
struct Disagreement {
    int i, j;
    std::vector<long> bits;
    std::vector<int32_t> counts;
};

struct CropCounts {
    std::vector<int32_t> counts;  // the bottom row first
    std::vector<Disagreement> disagreements;
    bool pointsExact = true;
};

// The count of pixel (i, j) of the crop alone, at each of the precisions
// given (the first for a look at one pixel a crop's run got wrong); false
// if its point could not be taken exactly.
bool CountPixel(const CropPlan& plan, int i, int j, const std::vector<long>& bits, std::vector<int32_t>* pCounts);

// Counts every pixel at iterBits; with checkBits > 0 again at iterBits +
// checkBits, and where the two differ at ever higher precisions (adding
// checkBits twice as much each time) until two in a row agree; the count
// kept is the last. Progress lines go to stderr when `progress` is set.
CropCounts CountCrop(const CropPlan& plan, long iterBits, long checkBits, int threads, bool progress);
