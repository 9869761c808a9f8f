// Which pixels a view's overlay text covers whole, for the tests: draws
// TEXT white on black at the overlay's place (its plate's margin and
// padding) in the toolkit's default font, as the view's client does, on a
// WIDTHxHEIGHT picture, and prints one line of '#' and '.' per row: '#'
// where the text made the pixel white. Those pixels are white on the
// screen too, whatever the picture under the translucent plate.
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QImage>
#include <QPainter>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: text_mask WIDTH HEIGHT TEXT\n");
        return 2;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096)
        return 2;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        painter.setFont(QApplication::font());
        painter.setPen(Qt::white);
        constexpr int INSET = 6 + 5;  // the plate's margin and padding
        painter.drawText(QRect(INSET, INSET, width - INSET, height - INSET), Qt::AlignLeft | Qt::AlignTop,
                         QString::fromUtf8(argv[3]));
    }
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            std::putchar((row[x] & 0xFFFFFF) == 0xFFFFFF ? '#' : '.');
        std::putchar('\n');
    }
    return 0;
}
