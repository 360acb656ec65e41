#include "rtfview.h"
#include "slovakqttexts.h"
#include "viewer.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    SlovakQtTexts::install();
    TForm2 reportWindow;
    TForm1 browser(reportWindow);
    browser.FormCreate();
    browser.showCentred();
    return app.exec();
}
