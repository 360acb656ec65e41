// Fills the names of the service checks into a text, for the manual page and the package's
// description: @CHECKS_COMMAS@ becomes "HTTP, FTP, SMTP, POP3", @CHECKS_WORDS@ "HTTP, FTP, SMTP a
// POP3" and @CHECKS_ENGLISH@ "HTTP, FTP, SMTP and POP3".
// Usage: checknames IN OUT
#include "monitor/checks/checktable.h"

#include <QFile>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: checknames IN OUT\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "checknames: cannot read %s\n", argv[1]);
        return 1;
    }
    QStringList labels;
    for (const ServiceCheck *check : CheckTable::all())
        labels << QString(check->label);
    QString text = QString::fromUtf8(in.readAll());
    text.replace(QStringLiteral("@CHECKS_COMMAS@"), labels.join(QStringLiteral(", ")));
    text.replace(QStringLiteral("@CHECKS_WORDS@"), CheckTable::labelsListed());
    const QString last = labels.isEmpty() ? QString() : labels.takeLast();
    text.replace(QStringLiteral("@CHECKS_ENGLISH@"),
                 labels.isEmpty() ? last : labels.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last);
    QFile out(QString::fromLocal8Bit(argv[2]));
    const QByteArray bytes = text.toUtf8();
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() || !out.flush()) {
        std::fprintf(stderr, "checknames: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
