// The client widget's painting: the surface 1:1 in device pixels, and the
// overlay text over it.
#include "qt_client.h"

#include <QPaintEvent>
#include <QPainter>
#include <vector>

#include "../../pmwin.h"
#include "../driver.h"
#include "qt_windows.h"

namespace {

// The window's overlay text, if it has one, in the top-left corner on a
// translucent plate: drawn over what was painted, never into the surface.
void PaintOverlay(QPainter& painter, HWND hwnd)
{
    const LONG cch = WinQueryOverlayText(hwnd, 0, nullptr);
    if (cch <= 0)
        return;
    std::vector<char> text(static_cast<size_t>(cch) + 1, '\0');
    WinQueryOverlayText(hwnd, static_cast<LONG>(text.size()), text.data());
    const QString lines = QString::fromUtf8(text.data());
    constexpr int MARGIN = 6, PADDING = 5;
    const QFontMetrics metrics(painter.font());
    const QRect textRect =
        metrics.boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignLeft | Qt::AlignTop, lines);
    const QRect plate(MARGIN, MARGIN, textRect.width() + 2 * PADDING, textRect.height() + 2 * PADDING);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 160));
    painter.drawRoundedRect(plate, 4, 4);
    painter.setPen(Qt::white);
    painter.drawText(plate.adjusted(PADDING, PADDING, -PADDING, -PADDING), Qt::AlignLeft | Qt::AlignTop, lines);
}

}  // namespace

void ClientWidget::paintEvent(QPaintEvent* e)
{
    const qreal dpr = DeviceRatio(this);
    const QRect wanted = DeviceBounds(e->rect(), dpr);
    const QRect q = wanted & QRect(0, 0, m_cxDevice, m_cyDevice);
    QPainter painter(this);
    // Where a fractional scale makes the widget a pixel larger than the
    // surface, the rest is black.
    if (q != wanted)
        painter.fillRect(e->rect(), Qt::black);
    if (q.isEmpty())
        return;
    const RECTL r{q.left(), m_cyDevice - (q.top() + q.height()), q.left() + q.width(), m_cyDevice - q.top()};
    QImage& image = PaintImage(q.size());
    const QRect part(0, 0, q.width(), q.height());
    if (!HostCopySurface(m_hwnd, r, image.bits(), static_cast<int>(image.bytesPerLine())))
        image.fill(Qt::black);
    // One image pixel is one device pixel: no scaling, no blur.
    image.setDevicePixelRatio(dpr);
    painter.drawImage(LogicalPoint(q.topLeft(), dpr), image, part);
    PaintOverlay(painter, m_hwnd);
}

// The image a paint copies the surface into, at least as large as the
// part it paints. It is kept: a new one for every paint took a page
// fault for every 4 KB of a whole window's picture. It grows in steps,
// so that a window made larger bit by bit does not make a new one each
// time.
QImage& ClientWidget::PaintImage(QSize size)
{
    if (m_paintImage.width() < size.width() || m_paintImage.height() < size.height()) {
        const auto step = [](int have, int want) { return have >= want ? have : (want + 255) / 256 * 256; };
        m_paintImage = QImage(step(m_paintImage.width(), size.width()), step(m_paintImage.height(), size.height()),
                              QImage::Format_BGR888);
        m_paintImage.fill(Qt::black);
    }
    return m_paintImage;
}

void QtSurfaceChanged(HWND hwnd, const RECTL* prcl)
{
    if (ClientWidget* client = FindClient(hwnd))
        client->update(client->ToWidget(*prcl));
}
