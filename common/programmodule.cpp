#include "common/programmodule.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

ProgramModule::ProgramModule(const QString &fileName) : m_fileName(fileName)
{}

QString ProgramModule::folder()
{
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

// dlopen itself, not QLibrary: one path tried, and its error names that path. The module keeps
// its symbols to itself (RTLD_LOCAL); its calls into Qt are bound at their first use, as the
// program's own are (RTLD_LAZY), not all at the start.
ProgramModule::Function ProgramModule::entry(const char *name)
{
    if (!m_handle) {
        const QByteArray path = QFile::encodeName(folder() + u'/' + m_fileName);
        m_handle = ::dlopen(path.constData(), RTLD_LAZY | RTLD_LOCAL);
        if (!m_handle) {
            m_problem = QStringLiteral("súčasť programu %1 sa nedá načítať (%2)")
                            .arg(m_fileName, QString::fromLocal8Bit(::dlerror()));
            return nullptr;
        }
    }
    const auto function = reinterpret_cast<Function>(::dlsym(m_handle, name));
    if (!function)
        m_problem = QStringLiteral("súčasť programu %1 nemá funkciu %2").arg(m_fileName, QString::fromLatin1(name));
    return function;
}
