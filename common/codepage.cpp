/*
 * Converts text through two Qt codecs, each looked up by name on first use and kept for the rest
 * of the run.
 */
#include "common/codepage.h"

#include <QTextCodec>

namespace {

QTextCodec *codec(const char *name)
{
    QTextCodec *c = QTextCodec::codecForName(name);
    Q_ASSERT_X(c, "CodePage", name);
    return c;
}

QTextCodec *ansi()
{
    static QTextCodec *const c = codec("windows-1250");
    return c;
}

QTextCodec *oem()
{
    static QTextCodec *const c = codec("IBM852");
    return c;
}

}   // namespace

namespace CodePage {

QByteArray toAnsi(const QString &text)
{
    return ansi()->fromUnicode(text);
}
QString fromAnsi(const QByteArray &bytes)
{
    return ansi()->toUnicode(bytes);
}
QByteArray toOem(const QString &text)
{
    // A character that 852 lacks comes out as a substitute, so oemCanHold has to be asked first
    // where loss matters.
    return oem()->fromUnicode(text);
}
QString fromOem(const QByteArray &bytes)
{
    return oem()->toUnicode(bytes);
}
bool oemCanHold(const QString &text)
{
    return oem()->canEncode(text);
}

}   // namespace CodePage
