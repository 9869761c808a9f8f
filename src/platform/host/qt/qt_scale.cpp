#include "qt_scale.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

qreal DeviceRatio(const QWidget* pWidget)
{
    if (pWidget)
        return pWidget->devicePixelRatioF();
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

int DeviceLength(int logical, qreal dpr)
{
    return qRound(logical * dpr);
}

int LogicalPosition(int device, qreal dpr)
{
    return qRound(device / dpr);
}

int LogicalLength(int device, qreal dpr)
{
    int logical = static_cast<int>(std::floor(device / dpr));
    while (DeviceLength(logical, dpr) < device)
        ++logical;
    return logical;
}

// A small allowance, so that a device pixel that went to a logical position
// and back (n / dpr * dpr) is the same pixel, not the one before it.
constexpr qreal kSlack = 1.0 / 1024;

// Qt hands pointer positions over in whole logical pixels at a fractional
// scale too, so the device pixel is the nearest one; where the position is
// exact, that is the pixel itself.
QPoint DevicePoint(QPointF logical, qreal dpr)
{
    return QPoint(qRound(logical.x() * dpr), qRound(logical.y() * dpr));
}

QPointF LogicalPoint(QPoint device, qreal dpr)
{
    return QPointF(device.x() / dpr, device.y() / dpr);
}

QRect DeviceBounds(const QRect& logical, qreal dpr)
{
    const int x0 = static_cast<int>(std::floor(logical.left() * dpr + kSlack));
    const int y0 = static_cast<int>(std::floor(logical.top() * dpr + kSlack));
    const int x1 = static_cast<int>(std::ceil((logical.left() + logical.width()) * dpr - kSlack));
    const int y1 = static_cast<int>(std::ceil((logical.top() + logical.height()) * dpr - kSlack));
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

QRect LogicalBounds(const QRect& device, qreal dpr)
{
    const int x0 = static_cast<int>(std::floor(device.left() / dpr + kSlack));
    const int y0 = static_cast<int>(std::floor(device.top() / dpr + kSlack));
    const int x1 = static_cast<int>(std::ceil((device.left() + device.width()) / dpr - kSlack));
    const int y1 = static_cast<int>(std::ceil((device.top() + device.height()) / dpr - kSlack));
    return QRect(x0, y0, x1 - x0, y1 - y0);
}
