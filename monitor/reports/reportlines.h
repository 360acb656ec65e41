#pragma once

#include <QString>

// Where the lines of one server's checks go: its report (the file, on the next save) and the
// report box. The ping worker writes a server's lines as they come; a walk that checks many
// servers at once holds each server's lines until it writes that server.
class ReportLines
{
public:
    virtual ~ReportLines() = default;

    // The server's entry text as the walk took it.
    virtual QString HostEdit() const = 0;
    virtual void appendToBuffer(const QString &line) = 0;   // to the report only
    virtual void appendToRpt(const QString &line) = 0;   // to the report box only
    // Writes the lines added since the last save to the report file. May throw ReportError.
    virtual void SaveReport() = 0;
    virtual bool hasUnsavedLines() const = 0;

    // To both.
    void writeLine(const QString &line)
    {
        appendToBuffer(line);
        appendToRpt(line);
    }
};
