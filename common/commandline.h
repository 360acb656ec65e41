#pragma once

#include <QString>
#include <QStringList>

// The programs' few command-line options, read before any window system is touched, so that
// --help and --version answer without a display. Texts are Slovak.
class CommandLine
{
public:
    enum class Outcome {
        Run,
        Help,
        Version,
        Error
    };

    // arguments without the program name; allowed: the program's own options besides
    // -h/--help and -v/--version (e.g. "--headless"); withValue: those of them that take the
    // next argument as their value (a file name). Other positional arguments are refused.
    CommandLine(const QStringList &arguments, const QStringList &allowed, const QStringList &withValue = {});

    Outcome outcome() const { return m_outcome; }
    bool has(const QString &option) const { return m_given.contains(option); }
    QString error() const { return m_error; }   // for Outcome::Error

    // Prints help or version to standard output, or the error and a hint to standard error;
    // the exit status to end with (0, or 2 for an error). For Outcome::Run: nothing, -1.
    int answer(const QString &program, const QString &help) const;

    static QString version();   // e.g. "1.20"
    static QStringList fromArgv(int argc, char **argv);   // without the program name

private:
    Outcome m_outcome = Outcome::Run;
    QStringList m_given;
    QString m_error;
};
