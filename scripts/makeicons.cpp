// Renders assets/sentinex.svg into the PNG sizes the desktop and the windows use, and the
// 32 x 32 picture in the sixteen colours of the classic palette.
//   g++ -std=c++20 -fPIC scripts/makeicons.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/makeicons
//   QT_QPA_PLATFORM=offscreen /tmp/makeicons assets/sentinex.svg assets/icons
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>

#include <cstdio>

namespace {

const QRgb palette16[16] = {
    0xff000000, 0xff800000, 0xff008000, 0xff808000, 0xff000080, 0xff800080, 0xff008080, 0xffc0c0c0,
    0xff808080, 0xffff0000, 0xff00ff00, 0xffffff00, 0xff0000ff, 0xffff00ff, 0xff00ffff, 0xffffffff,
};

int nearest(QRgb colour)
{
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < 16; ++i) {
        const long dr = qRed(colour) - qRed(palette16[i]);
        const long dg = qGreen(colour) - qGreen(palette16[i]);
        const long db = qBlue(colour) - qBlue(palette16[i]);
        const long distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

QImage render(const QString &svg, int size)
{
    QImageReader reader(svg);
    reader.setScaledSize(QSize(size, size));
    return reader.read().convertToFormat(QImage::Format_ARGB32);
}

// Sixteen colours and a one-bit mask, as the old icon format holds them.
QImage sixteenColours(const QImage &image)
{
    QImage out(image.size(), QImage::Format_Indexed8);
    QList<QRgb> table(palette16, palette16 + 16);
    table << qRgba(0, 0, 0, 0);
    out.setColorTable(table);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            out.setPixel(x, y, qAlpha(pixel) < 128 ? 16 : nearest(pixel));
        }
    return out;
}

}   // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: makeicons <svg> <folder>\n");
        return 2;
    }
    const QString svg = QString::fromLocal8Bit(argv[1]);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QImage image = render(svg, size);
        if (image.isNull() || !image.save(QStringLiteral("%1/sentinex-%2.png").arg(folder).arg(size)))
            return 1;
    }
    return sixteenColours(render(svg, 32)).save(folder + QStringLiteral("/sentinex-32-16colours.png")) ? 0 : 1;
}
