#include "common/filenames.h"

#include <algorithm>
#include <iterator>

#include <arpa/inet.h>

QString ToFileName(const QString &text)
{
    QString name = text;
    for (QChar &c : name) {
        if (c == u',' || c == u'.' || c == u':')
            c = u'_';
    }
    return name;
}

namespace {

bool parsesAsIpv6(const QString &text, bool *mapped = nullptr)
{
    unsigned char bytes[16];
    if (::inet_pton(AF_INET6, text.section(u'%', 0, 0).toLatin1().constData(), bytes) != 1)
        return false;
    if (mapped) {
        static constexpr unsigned char prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
        *mapped = std::equal(std::begin(prefix), std::end(prefix), bytes);
    }
    return true;
}

// The IPv6 address a file name was made from: its "_" were ":", or, for an IPv4-mapped
// address, the last three were ".". None for the names of anything else (a name or an IPv4
// address never has "::" nor eight groups).
QString ipv6FromFileName(const QString &name)
{
    QString colons = name;
    colons.replace(u'_', u':');
    QString mappedForm = colons;
    for (int dots = 0, at = int(mappedForm.size()) - 1; dots < 3 && at >= 0; --at) {
        if (mappedForm.at(at) == u':')
            mappedForm[at] = u'.', ++dots;
    }
    bool mapped = false;
    if (parsesAsIpv6(mappedForm, &mapped) && mapped)
        return mappedForm;
    return parsesAsIpv6(colons) ? colons : QString();
}

}   // namespace

QString FromFileName(const QString &text)
{
    const qsizetype dot = text.lastIndexOf(u'.');
    const QString base = dot < 0 ? text : text.left(dot);
    if (base.contains(u'_') && !base.contains(u':')) {
        if (const QString address = ipv6FromFileName(base); !address.isEmpty())
            return address + text.mid(base.size());
    }
    QString shown = text;
    shown.replace(u'_', u'.');
    return shown;
}
