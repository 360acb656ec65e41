#include "monitor/shell/programicon.h"

#include <QIconEngine>
#include <QPainter>

#include <algorithm>
#include <array>

namespace {

// 32 x 32 is the classic sixteen-colour picture; the other sizes are for today's desktops.
constexpr std::array sizes = {16, 22, 24, 32, 48, 64, 128, 256};

QString fileFor(int size)
{
    return size == 32 ? QStringLiteral(":/icons/sentinex-32-16colours.png")
                      : QStringLiteral(":/icons/sentinex-%1.png").arg(size);
}

// Decoding every size of the picture costs more than the rest of the window at start-up, and
// most sizes are never drawn. This engine reads a file only when a size it serves is asked
// for; the files read so far sit in a plain icon that does the drawing, so the choice of
// size and the disabled and selected looks are Qt's own.
class ProgramIconEngine : public QIconEngine
{
public:
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return loaded(size).pixmap(size, mode, state);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return loaded(size * scale).pixmap(size, scale, mode, state);
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal scale = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        loaded(rect.size() * scale).paint(painter, rect, Qt::AlignCenter, mode, state);
    }

    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return loaded(size).actualSize(size, mode, state);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> list;
        for (int side : sizes)
            list << QSize(side, side);
        return list;
    }

    QString key() const override { return QStringLiteral("ProgramIconEngine"); }
    QIconEngine *clone() const override { return new ProgramIconEngine(*this); }

private:
    // The smallest picture that is not smaller than asked for, else the largest: the one the
    // plain icon would pick among all of them.
    const QIcon &loaded(const QSize &wanted)
    {
        const int side = std::max(wanted.width(), wanted.height());
        std::size_t pick = 0;
        while (pick + 1 < sizes.size() && sizes[pick] < side)
            ++pick;
        if (!(m_read & (1u << pick))) {
            m_read |= 1u << pick;
            m_icon.addFile(fileFor(sizes[pick]), QSize(sizes[pick], sizes[pick]));
        }
        return m_icon;
    }

    QIcon m_icon;
    unsigned m_read = 0;
};

}   // namespace

QIcon programIcon()
{
    return QIcon(new ProgramIconEngine);
}
