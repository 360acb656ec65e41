#pragma once

#include <QTranslator>

// Qt's own texts (the buttons of every question, the file and print dialogs) in Slovak,
// whatever language the session speaks: the programs are Slovak throughout.
class SlovakQtTexts final : public QTranslator
{
public:
    using QTranslator::QTranslator;

    // Qt's Slovak catalogue from Qt's translations folder; false when it is not installed.
    bool loadCatalogue();

    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;

    // Loads the catalogue and installs it in the running application, which owns it.
    // False when the catalogue is missing: Qt's texts stay English.
    static bool install();
};
