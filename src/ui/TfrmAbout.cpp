#include "ui/TfrmAbout.h"

#include "core/SiteConstants.h"
#include "ui/FormControls.h"
#include "net/LocalText.h"
#include "ui/PromptService.h"

#include <QDate>
#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>

namespace {

constexpr std::string_view ProgramVersion = "1.0.0";
constexpr std::string_view SupportAddress = "support@tarselsoftware.com";

// The day this file was compiled; __DATE__ reads like "Mar  7 2026".
QDate BuildDate()
{
    // simplified() folds the double space before a one-digit day, so "Mar  7 2026" becomes "Mar 7
    // 2026" and matches the single "d". The C locale reads the English month names whatever the
    // user's language.
    return QLocale::c().toDate(QString::fromLatin1(__DATE__).simplified(), QStringLiteral("MMM d yyyy"));
}

QString VersionLine()
{
    // A build of 7 March 2026 ends the line with "Build 20260307".
    return QStringLiteral("Version: ") + ToWidgetText(ProgramVersion) + QStringLiteral("  Build ")
           + BuildDate().toString(QStringLiteral("yyyyMMdd"));
}

QString NoticeLine()
{
    // The year is that of the build, not of the day the box is opened.
    return QStringLiteral("Copyright (C) ") + QString::number(BuildDate().year()) + QLatin1Char(' ')
           + ToWidgetText(MakerSiteName);
}

} // namespace

TfrmAbout::TfrmAbout(QWidget *owner, PromptService &prompts)
    : QDialog(owner)
    , FPrompts(prompts)
{
    // Take the owner's font before any control measures its text.
    setAttribute(Qt::WA_WindowPropagation);
    setWindowTitle(QStringLiteral("About Quillmark"));
    setFixedSize(360, 249);

    Image2 = NewPicture(this, QStringLiteral(":/images/about_banner.svg"), QRect(0, 0, 360, 50));
    Image1 = NewPicture(this, QStringLiteral(":/images/quillmark.svg"), QRect(20, 61, 32, 32));
    Label1 = NewLabel(this, ToWidgetText(ProductName), 80, 62);
    QFont nameFont = Label1->font();
    nameFont.setBold(true);
    // An 8-point font grows to 12. The size must be set in points, as pointSizeF() gives -1 for a
    // font sized in pixels.
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.5);
    Label1->setFont(nameFont);
    // The larger font needs more room than the label was made with.
    Label1->adjustSize();
    Label2 = NewLabel(this, VersionLine(), 80, 84);
    lCopywrite = NewLabel(this, NoticeLine(), 80, 129);
    Label3 = NewLabel(this, QStringLiteral("E-mail: ") + ToWidgetText(SupportAddress), 80, 152);

    Panel2 = new QFrame(this);
    Panel2->setGeometry(80, 176, 262, 2);
    Panel2->setFrameStyle(QFrame::HLine | QFrame::Sunken);

    lbEAddress = NewLabel(this, ToWidgetText(MakerSiteUrl), 80, 186);
    QFont linkFont = lbEAddress->font();
    linkFont.setUnderline(true);
    lbEAddress->setFont(linkFont);
    QPalette linkPalette = lbEAddress->palette();
    linkPalette.setColor(QPalette::WindowText, Qt::blue);
    lbEAddress->setPalette(linkPalette);
    lbEAddress->setCursor(Qt::PointingHandCursor);
    lbEAddress->adjustSize();
    lbEAddress->installEventFilter(this);

    bOK = NewButton(this, QStringLiteral("&OK"), QRect(260, 211, 79, 23));
    bOK->setDefault(true);
    connect(bOK, &QPushButton::clicked, this, &TfrmAbout::accept);
}

void TfrmAbout::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as on restoring a minimised
    // window; FormShow() is for shows made by the program.
    if (!event->spontaneous())
        FormShow();
}

bool TfrmAbout::eventFilter(QObject *watched, QEvent *event)
{
    // The label gets the release even when the pointer was dragged off it, so the position is
    // checked too. The event still goes on to the base class.
    if (watched == lbEAddress && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && lbEAddress->rect().contains(mouse->position().toPoint()))
            lbEAddressClick();
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmAbout::FormShow()
{
    Label1->setText(ToWidgetText(ProductName));
}

// The label shows the maker's site but leads to the product's home page.
void TfrmAbout::lbEAddressClick()
{
    FPrompts.OpenWithShell(ToWidgetText(HomePageUrl));
}
