// The clipboard for the tests, as another program would use it:
// "clipboard get" prints the text the clipboard holds; "clipboard set TEXT"
// offers TEXT, prints "ready" once it does and "given" each time a program
// takes the text, and ends when another program takes the clipboard, so
// that a test can wait for a paste or a copy to have happened.
#include <cstdio>
#include <cstring>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

namespace {

class Offer : public QMimeData {
public:
    explicit Offer(const QString& text) { setText(text); }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        std::printf("given\n");
        std::fflush(stdout);
        return QMimeData::retrieveData(mimeType, type);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QClipboard* clipboard = QApplication::clipboard();
    if (argc == 2 && std::strcmp(argv[1], "get") == 0) {
        std::printf("%s\n", clipboard->text().toUtf8().constData());
        return 0;
    }
    if (argc != 3 || std::strcmp(argv[1], "set") != 0) {
        std::fprintf(stderr, "usage: clipboard get | clipboard set TEXT\n");
        return 2;
    }
    clipboard->setMimeData(new Offer(QString::fromUtf8(argv[2])));
    QObject::connect(clipboard, &QClipboard::dataChanged, &app, [&] {
        if (!clipboard->ownsClipboard())
            app.quit();
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
