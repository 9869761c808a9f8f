// The bands of zentolo-render: the worker's band renderer, and the frames
// of a zoom.
#pragma once

#include "worker/bands.h"

// The region of frame k of n of a zoom from `from` to `to`: the width and
// the height shrink by a constant factor per frame, and the centre moves in
// step with the width, so frame 0 is `from` and frame n - 1 is `to`.
struct FrameRegion {
    double reLeft, reRight, imBottom, imTop;
};
FrameRegion ZoomFrame(const FrameRegion& from, const FrameRegion& to, int k, int n);
