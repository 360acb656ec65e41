#include "common/slovakqttexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>

#include <cstring>

bool SlovakQtTexts::loadCatalogue()
{
    return load(QStringLiteral("qtbase_sk"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

QString SlovakQtTexts::translate(const char *context, const char *sourceText, const char *disambiguation, int n) const
{
    const QString text = QTranslator::translate(context, sourceText, disambiguation, n);
    // Qt 6 asks for the standard button texts (Yes, No, Cancel, ...) under QPlatformTheme;
    // the Slovak catalogue still keeps them under QDialogButtonBox, where Qt 5 asked.
    if (text.isEmpty() && context && std::strcmp(context, "QPlatformTheme") == 0)
        return QTranslator::translate("QDialogButtonBox", sourceText, disambiguation, n);
    return text;
}

bool SlovakQtTexts::install()
{
    auto *texts = new SlovakQtTexts(QCoreApplication::instance());
    if (!texts->loadCatalogue()) {
        delete texts;
        return false;
    }
    return QCoreApplication::installTranslator(texts);
}
