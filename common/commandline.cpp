/*
 * Scans the arguments once, in the constructor, and keeps the outcome, which answer() later turns
 * into output and an exit status. The scan ends at the first help, version or unknown argument, so
 * whichever of them comes first decides. Options accepted before that point stay recorded for
 * has().
 */
#include "common/commandline.h"

#include <cstdio>

namespace {

void print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

}   // namespace

CommandLine::CommandLine(const QStringList &arguments, const QStringList &allowed, const QStringList &withValue)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == u"-h" || argument == u"--help") {
            m_outcome = Outcome::Help;
            return;
        }
        if (argument == u"-v" || argument == u"--version") {
            m_outcome = Outcome::Version;
            return;
        }
        if (!allowed.contains(argument)) {
            m_outcome = Outcome::Error;
            m_error = argument.startsWith(u'-') ? QStringLiteral("neznáma voľba „%1“").arg(argument)
                                                : QStringLiteral("nečakaný argument „%1“").arg(argument);
            return;
        }
        m_given.append(argument);
        // A value is any next argument but an option: "--export-servers --help" still helps.
        const bool valueFollows = i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(QLatin1String("--"))
            && arguments.at(i + 1) != u"-h" && arguments.at(i + 1) != u"-v";
        // The value is stepped over, not stored: if "--export-servers" takes one,
        // "--export-servers out.txt" records only the option, and the file name has to be read
        // from the arguments again. A missing value is no error here.
        if (withValue.contains(argument) && valueFollows)
            ++i;
    }
}

int CommandLine::answer(const QString &program, const QString &help) const
{
    switch (m_outcome) {
    case Outcome::Run:
        return -1;
    case Outcome::Help:
        print(stdout, help);
        return 0;
    case Outcome::Version:
        print(stdout, QStringLiteral("%1 %2\n").arg(program, version()));
        return 0;
    case Outcome::Error:
        print(stderr, QStringLiteral("%1: %2\nPomoc: %1 --help\n").arg(program, m_error));
        return 2;
    }
    // Reached only if the outcome held none of the listed values; it gives that path a return
    // value too.
    return 2;
}

QString CommandLine::version()
{
    return QStringLiteral(SENTINEX_VERSION);
}

QStringList CommandLine::fromArgv(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}
