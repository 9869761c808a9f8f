// The widget that shows a client window's surface and forwards its input:
// its painting is in qt_client.cpp, its input in qt_input.cpp.
#pragma once

#include <QImage>
#include <QWidget>
#include <unordered_map>

#include "../../pmtypes.h"
#include "qt_scale.h"

// Shows a client window's surface and forwards its input. The surface is
// shown 1:1 in device pixels, its first row at the bottom; the pointer's
// positions are device pixels too, so the program's pixel arithmetic holds
// at any scale.
class ClientWidget : public QWidget {
public:
    ClientWidget(QWidget* parent, HWND hwnd) : QWidget(parent), m_hwnd(hwnd)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        setAcceptDrops(true);
    }
    HWND Hwnd() const { return m_hwnd; }
    // The surface's size in device pixels, as the layer has it.
    void SetDeviceSize(LONG cx, LONG cy)
    {
        m_cxDevice = cx;
        m_cyDevice = cy;
    }

    // A rectangle of the layer (device pixels, origin lower left) as the
    // widget rectangle that covers it.
    QRect ToWidget(const RECTL& r) const
    {
        return LogicalBounds(QRect(r.xLeft, m_cyDevice - r.yTop, r.xRight - r.xLeft, r.yTop - r.yBottom),
                             DeviceRatio(this));
    }
    // The pointer at a logical widget position, in the layer's coordinates.
    POINTL ToLayer(QPointF p) const
    {
        const QPoint d = DevicePoint(p, DeviceRatio(this));
        return POINTL{d.x(), m_cyDevice - 1 - d.y()};
    }
    // The layer's point (x, y) as a logical widget position.
    QPointF FromLayer(LONG x, LONG y) const
    {
        return LogicalPoint(QPoint(x, m_cyDevice - 1 - y), DeviceRatio(this));
    }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    MPARAM Position(QMouseEvent* e) const;
    void Offer(QDropEvent* e, ULONG msg);
    static USHORT CharOf(QKeyEvent* e);
    struct KeyDown {
        USHORT vk;
        USHORT ch;
    };
    static quint64 PhysicalKey(QKeyEvent* e);
    void PostKey(const KeyDown& key, USHORT fl);
    void EndLostSelect(QMouseEvent* e);
    QImage& PaintImage(QSize size);

    HWND m_hwnd;
    LONG m_cxDevice = 0;
    LONG m_cyDevice = 0;
    QImage m_paintImage;
    bool m_fButton1Down = false;
    bool m_fButton3Down = false;
    int m_wheelEighths = 0;
    std::unordered_map<quint64, KeyDown> m_keysDown;  // physical key -> what its press posted
};

// The driver's entry: a part of a client's surface changed.
void QtSurfaceChanged(HWND hwnd, const RECTL* prcl);
