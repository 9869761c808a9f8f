// The layer counts device pixels: the screen's own pixels, which a
// screenshot has. Qt places widgets in logical pixels, the device pixels
// divided by the device pixel ratio (the screen's scale, QT_SCALE_FACTOR).
// These convert at the boundary, the way Qt itself maps a window onto the
// screen: a logical length or position l covers qRound(l * dpr) device
// pixels.
#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>

class QWidget;

// The widget's device pixel ratio; without a widget the primary screen's.
qreal DeviceRatio(const QWidget* pWidget);

int DeviceLength(int logical, qreal dpr);
// The nearest logical position to a device position.
int LogicalPosition(int device, qreal dpr);
// The least logical length that covers at least `device` device pixels (at
// a fractional ratio not every device length has a logical one).
int LogicalLength(int device, qreal dpr);

// The device pixel at a logical position (the nearest one).
QPoint DevicePoint(QPointF logical, qreal dpr);
// The device pixel's top-left corner in logical coordinates.
QPointF LogicalPoint(QPoint device, qreal dpr);

// The smallest rectangle of whole pixels, device or logical, that covers
// the other one.
QRect DeviceBounds(const QRect& logical, qreal dpr);
QRect LogicalBounds(const QRect& device, qreal dpr);
