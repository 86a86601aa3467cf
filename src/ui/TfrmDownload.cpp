#include "ui/TfrmDownload.h"

#include "core/FileName.h"
#include "core/MediaTarget.h"
#include "core/PageDispatch.h"
#include "core/SiteConstants.h"
#include "net/ResolutionRun.h"
#include "ui/FormControls.h"
#include "ui/LocalText.h"
#include "ui/OverwriteQuestion.h"
#include "ui/PromptService.h"
#include "ui/TPercentProgressBar.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

TfrmDownload::TfrmDownload(QWidget *owner, DownloadContext context, const std::vector<std::string> &urlList)
    : QDialog(owner)
    , FUrlList(urlList)
    , WebBrowser_1(context.engine)
    , WebBrowser_2(context.engine)
    , FTransfer(context.engine, FClock)
    , m_context(std::move(context))
{
    // Take the owner's font before any control measures its text.
    setAttribute(Qt::WA_WindowPropagation);
    setWindowTitle(QStringLiteral("Download"));
    BuildPanel1();
    BuildPanel2();
    FitClientTo(Panel1);
    connect(&FTransfer, &MediaDownload::progressChanged, this, [this] { m_progressDisplay.Request(); });
    connect(&FTransfer, &MediaDownload::finished, this, &TfrmDownload::TransferFinished);
    // A stream's container may change the name: the same question before replacing a file.
    FTransfer.SetTargetCheck([this](const std::string &path) { return MayReplace(m_context.prompts, this, path); });
    connect(&FTransfer, &MediaDownload::targetChanged, this,
            [this] { ShowFileName(ExtractFileName(FTransfer.TargetPath())); });
}

TfrmDownload::~TfrmDownload() = default;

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
    suiProgressBar1->setAccessibleName(QStringLiteral("Download progress"));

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
    FResolverThread.reset();
    FStopped = false;
    QMetaObject::invokeMethod(this, &TfrmDownload::ResolveLinks, Qt::QueuedConnection);
}

// Runs once the window is up and its modal loop turns.
void TfrmDownload::ResolveLinks()
{
    FRun = std::make_unique<ResolutionRun>(FUrlList, WebBrowser_1, WebBrowser_2, FClock, m_context.routing);
    connect(FRun.get(), &ResolutionRun::addressShown, lUrl, &QLabel::setText);
    connect(FRun.get(), &ResolutionRun::pageDispatched, this, &TfrmDownload::CarryOut);
    connect(FRun.get(), &ResolutionRun::ageGateReached, this, &TfrmDownload::ShowAgeGate);
    connect(FRun.get(), &ResolutionRun::closeRequested, this, &QDialog::close);
    connect(FRun.get(), &ResolutionRun::listCompleted, this, &TfrmDownload::CloseAfterBatch);
    FRun->Start();
}

void TfrmDownload::ShowAgeGate()
{
    ShowMessage(ToWidgetText(ProductName), ToWidgetText(AgeGateMessage), false);
    bStopClick();
}

void TfrmDownload::CloseAfterBatch()
{
    if (m_context.routing.mode == TDownloadMode::Batch)
        close();
}

void TfrmDownload::CarryOut(const DispatchAction &action)
{
    eDownloadUrl = action.result.DownloadUrl;
    eFileName = action.result.FileName;
    switch (action.kind) {
    case DispatchAction::Kind::StartTransfer:
        StartTransfer(action);
        return;
    case DispatchAction::Kind::ResolveCacheLink:
        StartResolverThread(action.pageUrl);
        return;
    case DispatchAction::Kind::ReportLink:
        ShowCacheLink(ToWidgetText(action.link));
        return;
    case DispatchAction::Kind::QueueItem:
        emit itemResolved(action.item);
        return;
    case DispatchAction::Kind::PageFailed:
        emit pageFailed(action.pageUrl, action.failure);
        return;
    }
}

void TfrmDownload::StartResolverThread(const std::string &pageUrl)
{
    FResolverThread = std::make_unique<TGetDownloadUrlThread>(pageUrl, FCacheServer);
    connect(FResolverThread.get(), &TGetDownloadUrlThread::failed, this,
            [this](const QString &message) { ShowMessage(QStringLiteral("Error"), message, true); });
    connect(FResolverThread.get(), &TGetDownloadUrlThread::resolved, this, &TfrmDownload::ShowCacheLink);
    FResolverThread->start();
}

void TfrmDownload::ShowCacheLink(const QString &address)
{
    emit cacheLinkFound(address);
    close();
}

void TfrmDownload::StartTransfer(const DispatchAction &action)
{
    if (eDownloadUrl.empty()) {
        ShowMessage(ToWidgetText(ProductName), ToWidgetText(action.failure), false);
        bStopClick();
        return;
    }
    Panel1->hide();
    Panel2->show();
    FitClientTo(Panel2);
    CentreOnOwner();

    const std::string fileName = MediaFileName(CleanFileName(eFileName), m_context.routing.quality(), action.road);
    const std::optional<std::string> target = ApprovedTarget(m_context.prompts, this, m_context.outputFolder, fileName);
    if (!target) {
        close();
        return;
    }
    ShowFileName(fileName);
    FTransfer.SetQuality(m_context.routing.quality());
    FTransfer.Start(eDownloadUrl, *target, MediaRequestCookie(action.road, m_context.visitorCookie));
}

void TfrmDownload::ShowFileName(const std::string &fileName)
{
    m_transferFileName = fileName;
    const QString caption = QStringLiteral("Downloading: ") + ToWidgetText(fileName) + QStringLiteral(" ...");
    lFileName->setText(caption);
    lFileName->setToolTip(caption);
}

void TfrmDownload::CentreOnOwner()
{
    const QRect owner = parentWidget()->frameGeometry();
    const QSize outer = frameGeometry().size();
    move((owner.width() - outer.width()) / 2 + owner.left(), (owner.height() - outer.height()) / 2 + owner.top());
}

void TfrmDownload::ShowProgress()
{
    const TransferProgress &progress = FTransfer.Progress();
    lReceiveData->setText(QString::fromStdString(progress.ReceivedText()));
    lReceiveSpeed->setText(QString::fromStdString(progress.SpeedText()));
    lEstimateTime->setText(QString::fromStdString(progress.RemainingText()));
    // Without a size the bar shows activity, not a percentage.
    if (const std::optional<int> percent = progress.Percent()) {
        suiProgressBar1->setRange(0, 100);
        suiProgressBar1->setValue(*percent);
    } else {
        suiProgressBar1->setRange(0, 0);
    }
}

void TfrmDownload::TransferFinished(const TransferResult &result)
{
    m_progressDisplay.Flush(); // the final figures, whatever the pace
    emit transferEnded(m_transferFileName, result);
    if (FStopped)
        return;
    // A failure is never passed off as a finished download.
    if (result.outcome == TransferResult::Outcome::Failed)
        ShowMessage(ToWidgetText(ProductName), ToWidgetText(result.reason), true);
    close();
}

void TfrmDownload::bStopClick()
{
    if (FTransfer.IsRunning()) {
        FStopped = true;
        FTransfer.Stop();
    } else if (FResolverThread) {
        FResolverThread->Cancel();
    }
    if (FRun)
        FRun->Abort();
    done(mrAbort);
}

void TfrmDownload::reject()
{
    if (FTransfer.IsRunning())
        return;
    if (FResolverThread)
        FResolverThread->Cancel();
    if (FRun)
        FRun->Abort();
    QDialog::reject();
}

void TfrmDownload::ShowMessage(const QString &caption, const QString &text, bool error)
{
    m_context.prompts.ShowMessage(this, caption, text, error ? PromptService::Icon::Error : PromptService::Icon::Information);
}
