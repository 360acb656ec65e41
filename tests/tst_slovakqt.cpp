#include "common/slovakqttexts.h"
#include "monitor/shell/messageboxes.h"
#include "tests/support/testfolder.h"

#include <QApplication>
#include <QFileDialog>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

// Qt's own texts speak Slovak in a session whose language is not Slovak at all.
class TestSlovakQt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void qtTexts_data();
    void qtTexts();
    void questionsAnswerThroughSlovakButtons_data();
    void questionsAnswerThroughSlovakButtons();
    void plainBoxKeepsOk();
    void fileDialogSpeaksSlovak();
};

void TestSlovakQt::initTestCase()
{
    QCOMPARE(QLocale::system().name(), QStringLiteral("C"));   // main() made the session LANG=C
    // English before: it is the installed catalogue that makes the difference.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Yes"));
    QVERIFY2(SlovakQtTexts::install(), "qtbase_sk.qm missing: scripts/install-deps.sh installs qt6-translations-l10n");
}

void TestSlovakQt::qtTexts_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("slovak");
    // The standard buttons, which Qt 6 asks for under QPlatformTheme.
    QTest::newRow("Yes") << "QPlatformTheme"
                         << "&Yes" << QStringLiteral("Án&o");
    QTest::newRow("No") << "QPlatformTheme"
                        << "&No" << QStringLiteral("&Nie");
    QTest::newRow("Cancel") << "QPlatformTheme"
                            << "Cancel" << QStringLiteral("Zrušiť");
    QTest::newRow("Save") << "QPlatformTheme"
                          << "Save" << QStringLiteral("Uložiť");
    // What the catalogue keeps under the dialog's own name.
    QTest::newRow("file dialog") << "QFileDialog"
                                 << "Look in:" << QStringLiteral("Hľadať v:");
    QTest::newRow("print dialog") << "QPrintDialog"
                                  << "Print" << QStringLiteral("Tlačiť");
}

void TestSlovakQt::qtTexts()
{
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(QString, slovak);
    QCOMPARE(QCoreApplication::translate(context.toLatin1().constData(), source.toUtf8().constData()), slovak);
}

void TestSlovakQt::questionsAnswerThroughSlovakButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("yes");
    QTest::newRow("Áno") << QStringLiteral("Án&o") << true;
    QTest::newRow("Nie") << QStringLiteral("&Nie") << false;
}

// The monitor's own question box: Slovak buttons, and the answer still follows the button.
void TestSlovakQt::questionsAnswerThroughSlovakButtons()
{
    QFETCH(QString, button);
    QFETCH(bool, yes);
    QWidget owner;
    owner.show();
    QList<bool> answers;
    MessageBoxes::current().openYesNo(&owner, QStringLiteral("Potvrdenie"), QStringLiteral("Naozaj?"), &owner,
                                      [&](bool answer) { answers << answer; });
    QMessageBox *box = owner.findChild<QMessageBox *>();
    QVERIFY(box);
    QCOMPARE(box->button(QMessageBox::Yes)->text(), QStringLiteral("Án&o"));
    QCOMPARE(box->button(QMessageBox::No)->text(), QStringLiteral("&Nie"));
    QPushButton *clicked = nullptr;
    for (QAbstractButton *candidate : box->buttons())
        if (candidate->text() == button)
            clicked = qobject_cast<QPushButton *>(candidate);
    QVERIFY(clicked);
    QTest::mouseClick(clicked, Qt::LeftButton);
    QTRY_COMPARE(answers, QList<bool>{yes});
}

void TestSlovakQt::plainBoxKeepsOk()
{
    QWidget owner;
    owner.show();
    MessageBoxes::current().openPlain(&owner, QStringLiteral("Hotovo"));
    QMessageBox *box = owner.findChild<QMessageBox *>();
    QVERIFY(box);
    QCOMPARE(box->buttons().size(), 1);
    QCOMPARE(box->button(QMessageBox::Ok)->text(), QStringLiteral("OK"));
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    QTRY_VERIFY(!owner.findChild<QMessageBox *>());
}

void TestSlovakQt::fileDialogSpeaksSlovak()
{
    QFileDialog dialog(nullptr, QString(), QDir::tempPath());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QCOMPARE(dialog.labelText(QFileDialog::LookIn), QStringLiteral("Hľadať v:"));
}

int main(int argc, char *argv[])
{
    // A session in no language at all: Qt's texts are Slovak all the same.
    qputenv("LANG", "C");
    qputenv("LC_ALL", "C");
    qunsetenv("LANGUAGE");
    const TestFolder settings;   // the file dialog keeps its state in QtProject.conf there
    QApplication app(argc, argv);
    TestSlovakQt test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_slovakqt.moc"
