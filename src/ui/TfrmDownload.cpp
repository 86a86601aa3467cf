#include "ui/TfrmDownload.h"

#include "core/SiteConstants.h"
#include "ui/FormControls.h"
#include "ui/LocalText.h"
#include "ui/TPercentProgressBar.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

namespace {

// A font wider than the designed one would run a caption into its value; the value then
// starts right after the caption instead.
void KeepClearOf(const QLabel *caption, QLabel *value)
{
    const int clearLeft = caption->geometry().right() + 1;
    if (value->x() < clearLeft)
        value->move(clearLeft, value->y());
}

} // namespace

TfrmDownload::TfrmDownload(QWidget *owner, const std::vector<std::string> &urlList, PromptService &prompts)
    : QDialog(owner)
    , FUrlList(urlList)
    , FPrompts(prompts)
{
    // Take the owner's font before any control measures its text.
    setAttribute(Qt::WA_WindowPropagation);
    setWindowTitle(QStringLiteral("Download"));
    BuildPanel1();
    BuildPanel2();
    FitClientTo(Panel1);
}

void TfrmDownload::BuildPanel1()
{
    Panel1 = new QWidget(this);
    Panel1->resize(268, 129);
    Label1 = NewLabel(Panel1, QStringLiteral("Get html from the URL, please wait..."), 16, 20);
    lUrl = NewFixedLabel(Panel1, QRect(16, 46, 236, 13));
    bStop = NewButton(Panel1, QStringLiteral("Stop"), QRect(94, 86, 80, 25));
    connect(bStop, &QPushButton::clicked, this, &TfrmDownload::bStopClick);
}

void TfrmDownload::BuildPanel2()
{
    Panel2 = new QWidget(this);
    Panel2->resize(353, 199);
    lFileName = NewFixedLabel(Panel2, QRect(8, 8, 337, 13));
    suiProgressBar1 = new TPercentProgressBar(Panel2);
    suiProgressBar1->setGeometry(8, 31, 337, 12);

    GroupBox1 = new QGroupBox(QStringLiteral("Details"), Panel2);
    GroupBox1->setGeometry(8, 53, 338, 90);
    Label2 = NewLabel(GroupBox1, QStringLiteral("Download Size: "), 8, 20);
    lReceiveData = NewFixedLabel(GroupBox1, QRect(90, 20, 198, 13));
    Label3 = NewLabel(GroupBox1, QStringLiteral("Estimating time remaining: "), 8, 42);
    lEstimateTime = NewFixedLabel(GroupBox1, QRect(136, 42, 169, 13));
    Label4 = NewLabel(GroupBox1, QStringLiteral("Download Speed\uFF1A"), 8, 64);
    lReceiveSpeed = NewFixedLabel(GroupBox1, QRect(104, 64, 145, 13));
    KeepClearOf(Label2, lReceiveData);
    KeepClearOf(Label3, lEstimateTime);
    KeepClearOf(Label4, lReceiveSpeed);
    Image1 = NewPicture(GroupBox1, QStringLiteral(":/images/quillmark.svg"), QRect(274, 46, 32, 32));

    suiButton1 = NewButton(Panel2, QStringLiteral("Stop"), QRect(128, 158, 80, 27));
    connect(suiButton1, &QPushButton::clicked, this, &TfrmDownload::bStopClick);
}

void TfrmDownload::FitClientTo(const QWidget *panel)
{
    setFixedSize(panel->size());
}

void TfrmDownload::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TfrmDownload::FormShow()
{
    eDownloadUrl.clear();
    suiProgressBar1->setValue(0);
    Panel1->move(0, 0);
    Panel2->move(0, 0);
    Panel2->hide();
    setWindowTitle(ToWidgetText(ProductName));
    for (QLabel *label : {lFileName, lReceiveData, lEstimateTime, lReceiveSpeed})
        label->clear();
    FitClientTo(Panel1);
    FStopped = false;
    QMetaObject::invokeMethod(this, &TfrmDownload::ResolveLinks, Qt::QueuedConnection);
}

void TfrmDownload::ResolveLinks()
{
}

void TfrmDownload::bStopClick()
{
    done(mrAbort);
}
