#pragma once

#include <QSet>
#include <QString>

// A mistake in the settings is told once per run in the report box, not at every check or
// alert that meets it: the box is for the servers. Held by an object that lives for the run.
class OnceNotices
{
public:
    // True the first time this notice comes; an empty notice never counts.
    bool first(const QString &notice)
    {
        if (notice.isEmpty() || m_told.contains(notice))
            return false;
        m_told.insert(notice);
        return true;
    }

private:
    QSet<QString> m_told;
};
