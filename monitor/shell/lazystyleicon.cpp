/*
 * Builds a QIcon around an engine that at first holds only the pixmap's enumerator and a style.
 * Painting, asking for a pixmap or asking for a size all go through one accessor, which fetches
 * the real icon on first use and keeps it.
 */
#include "monitor/shell/lazystyleicon.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>

namespace {

class LazyStyleIconEngine : public QIconEngine
{
public:
    LazyStyleIconEngine(QStyle::StandardPixmap which, QStyle *style) : m_which(which), m_style(style) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }

    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }

    // The copy does not take over an icon already fetched; it fetches its own when first used.
    QIconEngine *clone() const override { return new LazyStyleIconEngine(m_which, m_style); }

private:
    const QIcon &icon()
    {
        // The QPointer is null when no style was given or the given one has been destroyed; the
        // application's style then steps in.
        if (m_icon.isNull())
            m_icon = (m_style ? m_style.data() : QApplication::style())->standardIcon(m_which);
        return m_icon;
    }

    QStyle::StandardPixmap m_which;
    QPointer<QStyle> m_style;
    QIcon m_icon;
};

}   // namespace

QIcon lazyStyleIcon(QStyle::StandardPixmap which, QStyle *style)
{
    return QIcon(new LazyStyleIconEngine(which, style));
}
