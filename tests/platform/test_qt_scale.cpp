// The conversions between the layer's device pixels and Qt's logical
// pixels, at whole and fractional scales: a frame asked for in device
// pixels covers them with the least logical size, a device pixel survives
// the way to a logical position and back, and a changed rectangle of the
// surface is repainted whole.
#include <gtest/gtest.h>

#include "platform/host/qt/qt_scale.h"

namespace {

TEST(QtScale, DevicePixelsSurviveTheWayThroughLogicalPixels)
{
    for (const qreal dpr : {1.0, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0}) {
        for (int device = 1; device <= 2400; ++device) {
            const int logical = LogicalLength(device, dpr);
            ASSERT_GE(DeviceLength(logical, dpr), device) << "dpr " << dpr << " device " << device;
            ASSERT_LT(DeviceLength(logical - 1, dpr), device) << "dpr " << dpr << " device " << device;
            const QPoint p(device, 2400 - device);
            ASSERT_EQ(DevicePoint(LogicalPoint(p, dpr), dpr), p) << "dpr " << dpr;
        }
        for (const QRect& device : {QRect(0, 0, 1, 1), QRect(1, 0, 640, 1), QRect(319, 200, 3, 7),
                                    QRect(641, 479, 1, 1), QRect(5, 6, 1279, 1023)}) {
            const QRect logical = LogicalBounds(device, dpr);
            EXPECT_TRUE(DeviceBounds(logical, dpr).contains(device)) << "dpr " << dpr;
            EXPECT_LE(logical.width(), device.width() / dpr + 2) << "dpr " << dpr;
        }
    }
}

}  // namespace
