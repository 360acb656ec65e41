/*
 * Builds the dialog in its constructor: a raised panel with icon, titles, support text and
 * address, above an OK button. The address is a plain label, so the dialog installs itself as the
 * label's event filter; eventFilter() turns a left-button release there into openSupportAddress(),
 * which hands a mailto link to the desktop. That method takes the address back from the label, so
 * what is shown is what is opened.
 */
#include "monitor/shell/aboutbox.h"

#include "common/storedvalues.h"
#include "monitor/shell/programicon.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QLabel *titleLabel(const QString &text)
{
    auto *label = new QLabel(text);
    QFont font(QStringLiteral("Serif"));
    // Where no font family of this name is installed, the hint makes Qt look for another serif
    // font.
    font.setStyleHint(QFont::Serif);
    font.setPointSize(14);
    font.setBold(true);
    label->setFont(font);
    return label;
}

}   // namespace

AboutBox::AboutBox(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("O programe"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setBackgroundRole(QPalette::Dark);   // the button-shadow colour
    setAutoFillBackground(true);

    // Made without a parent, as are the labels and the button: the layouts they are added to give
    // them one, and the dialog then deletes them with itself.
    auto *panel = new QFrame;
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(2);
    panel->setBackgroundRole(QPalette::Button);
    panel->setAutoFillBackground(true);

    ProgramIcon = new QLabel;
    ProgramIcon->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    ProgramIcon->setFixedSize(124, 87);
    ProgramIcon->setAlignment(Qt::AlignCenter);
    ProgramIcon->setPixmap(programIcon().pixmap(80, 80));

    ProductName = titleLabel(QStringLiteral("Program Sentinex"));
    Version = titleLabel(QStringLiteral("verzia 1.20"));
    Comments = new QLabel(supportNote());
    Comments->setWordWrap(true);

    const QString address = supportAddress();
    supportAddressLabel = new QLabel(address);
    QFont bold = supportAddressLabel->font();
    bold.setBold(true);
    supportAddressLabel->setFont(bold);
    // On the panel a label writes in the button-text colour; the address keeps its own.
    supportAddressLabel->setForegroundRole(QPalette::WindowText);
    QPalette navy = supportAddressLabel->palette();
    navy.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
    supportAddressLabel->setPalette(navy);
    supportAddressLabel->setCursor(Qt::PointingHandCursor);
    // QLabel has no signal for a click, so its mouse events have to be caught in eventFilter().
    supportAddressLabel->installEventFilter(this);

    authorCaption = new QLabel(QStringLiteral("Autor programu:"));
    authorLabel = new QLabel(authorName());

    auto *grid = new QGridLayout(panel);
    grid->addWidget(ProgramIcon, 0, 0, 2, 1);
    grid->addWidget(ProductName, 0, 1);
    grid->addWidget(Version, 1, 1);
    grid->addWidget(Comments, 2, 0, 1, 2);
    grid->addWidget(supportAddressLabel, 3, 0, 1, 2);
    auto *author = new QHBoxLayout;
    author->addWidget(authorCaption);
    author->addWidget(authorLabel, 1);
    grid->addLayout(author, 4, 0, 1, 2);

    OKButton = new QPushButton(QStringLiteral("OK"));
    // At least 75 by 25 pixels, and larger where font or style needs it: a size hint of 90 by 23
    // gives 90 by 25.
    OKButton->setFixedSize(qMax(75, OKButton->sizeHint().width()), qMax(25, OKButton->sizeHint().height()));
    OKButton->setDefault(true);   // Enter; Esc closes every dialog
    connect(OKButton, &QPushButton::clicked, this, &AboutBox::okClicked);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(7, 7, 7, 7);
    layout->addWidget(panel);
    layout->addWidget(OKButton, 0, Qt::AlignHCenter);
    // The dialog takes its size from the layout and the user cannot resize it; longer texts or a
    // larger font make it grow.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumSize(309, 219);
}

QString AboutBox::supportNote()
{
    return QStringLiteral("S otázkami a žiadosťami o technickú podporu sa obráťte na adresu:");
}

void AboutBox::openSupportAddress()
{
    const QString address = supportAddressLabel->text();
    if (address.isEmpty())
        return;
    // The address is the path of the link: a "?" in it cannot add headers or attachments.
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // DecodedMode takes the text literally, so a "%" in it is encoded as a character and not read
    // as the start of an escape.
    url.setPath(address, QUrl::DecodedMode);
    QDesktopServices::openUrl(url);
}

void AboutBox::okClicked()
{
    accept();
}

bool AboutBox::eventFilter(QObject *watched, QEvent *event)
{
    // The event type is tested before the cast, which is valid for mouse events only. The release
    // is then passed on to the base class, not swallowed.
    if (watched == supportAddressLabel && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        openSupportAddress();
    return QDialog::eventFilter(watched, event);
}
