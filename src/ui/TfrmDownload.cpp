/*
 * Runs one download job behind a modal window: first a small panel with the address being
 * resolved, then, for a single transfer, a larger panel with its figures. Showing the window
 * queues ResolveLinks, which starts the job; from then on the session's signals switch the panels,
 * follow the job's row and close the window. The signals share m_row: FollowRow sets it,
 * TransferFinished clears it, and between the two reject refuses to close. Stopping goes through
 * bStopClick, which ends the dialog directly instead.
 */
#include "ui/TfrmDownload.h"

#include "core/SiteConstants.h"
#include "net/DownloadSession.h"
#include "net/LocalText.h"
#include "ui/FormControls.h"
#include "ui/PromptService.h"
#include "ui/TPercentProgressBar.h"
#include "ui/TfrmPickList.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

// Members are initialised in the order the class declares them, so FUrlList copies job.urls before
// m_job takes the job over. Declaring it after m_job would make it copy from a job already moved
// from.
TfrmDownload::TfrmDownload(QWidget *owner, DownloadSession &session, PromptService &prompts, DownloadJob job)
    : QDialog(owner)
    , FUrlList(job.urls)
    , m_session(session)
    , m_prompts(prompts)
    , m_job(std::move(job))
{
    // Take the owner's font before any control measures its text.
    setAttribute(Qt::WA_WindowPropagation);
    setWindowTitle(QStringLiteral("Download"));
    BuildPanel1();
    BuildPanel2();
    FitClientTo(Panel1);
    // The panels have to be built before this line: lUrl is null until BuildPanel1 has run, and it
    // is the receiver of this connection.
    connect(&session, &DownloadSession::addressShown, lUrl, &QLabel::setText);
    connect(&session, &DownloadSession::pageDispatched, this, &TfrmDownload::ShowDispatch);
    connect(&session, &DownloadSession::ageGateReached, this, &TfrmDownload::ShowAgeGate);
    connect(&session, &DownloadSession::closeRequested, this, &QDialog::close);
    connect(&session, &DownloadSession::listCompleted, this, &TfrmDownload::CloseAfterBatch);
    connect(&session, &DownloadSession::cacheLinkFailed, this,
            [this](const QString &message) { ShowMessage(QStringLiteral("Error"), message, true); });
    connect(&session, &DownloadSession::cacheLinkFound, this, &QDialog::close);
    connect(&session, &DownloadSession::singleUnresolved, this, &TfrmDownload::ShowUnresolved);
    connect(&session, &DownloadSession::singleOpening, this, &TfrmDownload::ShowTransferPanel);
    connect(&session, &DownloadSession::singleDeclined, this, &QDialog::close);
    connect(&session, &DownloadSession::rowAdded, this, &TfrmDownload::FollowRow);
    connect(&session, &DownloadSession::rowChanged, this, &TfrmDownload::ShowRowName);
    // Progress of other rows is dropped. For the followed row this only makes a request;
    // ShowProgress reads the row afresh when it runs, so figures skipped in between do no harm.
    connect(&session, &DownloadSession::rowProgressed, this, [this](RowId id) {
        if (id == m_row)
            m_progressDisplay.Request();
    });
    connect(&session, &DownloadSession::rowEnded, this, &TfrmDownload::TransferFinished);
    connect(&session, &DownloadSession::listOffered, this, &TfrmDownload::OfferList);
}

// Whatever the job still runs ends with its window; batch rows go on.
TfrmDownload::~TfrmDownload()
{
    m_session.StopJob();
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
    // A spontaneous event comes from the window system, for example when a minimised window is
    // restored. Running FormShow then would wipe the figures and start the job a second time.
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

// Runs once the window is up and its modal loop turns.
void TfrmDownload::ResolveLinks()
{
    m_session.StartJob(m_job);
}

void TfrmDownload::ShowAgeGate()
{
    ShowMessage(ToWidgetText(ProductName), ToWidgetText(AgeGateMessage), false);
    bStopClick();
}

void TfrmDownload::CloseAfterBatch()
{
    // In single mode a completed list leaves the window open, and TransferFinished closes it when
    // the row ends.
    if (m_job.mode == TDownloadMode::Batch)
        close();
}

void TfrmDownload::ShowDispatch(const DispatchAction &action)
{
    eDownloadUrl = action.result.DownloadUrl;
    eFileName = action.result.FileName;
}

void TfrmDownload::ShowUnresolved(const std::string &reason)
{
    ShowMessage(ToWidgetText(ProductName), ToWidgetText(reason), false);
    bStopClick();
}

void TfrmDownload::ShowTransferPanel()
{
    Panel1->hide();
    Panel2->show();
    FitClientTo(Panel2);
    CentreOnOwner();
}

// The single-mode job's row, the one such row while the window is up.
void TfrmDownload::FollowRow(RowId id)
{
    // The first matching row wins: once m_row is set, later rows are ignored until
    // TransferFinished clears it. The check of row->single below keeps out batch rows that the
    // same session reports.
    if (m_job.mode != TDownloadMode::Single || m_row != 0)
        return;
    if (const std::optional<DownloadRow> row = m_session.Row(id); row && row->single) {
        m_row = id;
        ShowFileName(row->name);
    }
}

// Again when a stream's container renames the file.
void TfrmDownload::ShowRowName(RowId id)
{
    if (id != m_row)
        return;
    if (const std::optional<DownloadRow> row = m_session.Row(id))
        ShowFileName(row->name);
}

void TfrmDownload::ShowFileName(const std::string &fileName)
{
    const QString caption = QStringLiteral("Downloading: ") + ToWidgetText(fileName) + QStringLiteral(" ...");
    lFileName->setText(caption);
    lFileName->setToolTip(caption);
}

void TfrmDownload::CentreOnOwner()
{
    const QRect owner = parentWidget()->frameGeometry();
    const QSize outer = frameGeometry().size();
    // Half of the spare width and height goes on each side. With an owner 906 wide at left 100 and
    // this window 353 wide, x is (906 - 353) / 2 + 100 = 376. A window larger than its owner gets
    // a negative offset and overlaps it evenly.
    move((owner.width() - outer.width()) / 2 + owner.left(), (owner.height() - outer.height()) / 2 + owner.top());
}

void TfrmDownload::ShowProgress()
{
    if (const std::optional<DownloadRow> row = m_row != 0 ? m_session.Row(m_row) : std::nullopt)
        ShowFigures(*row);
}

void TfrmDownload::ShowFigures(const DownloadRow &row)
{
    lReceiveData->setText(ToWidgetText(row.receivedText));
    // A note, when the row has one, takes the place of the speed; the two share one label.
    lReceiveSpeed->setText(ToWidgetText(row.note.empty() ? row.speedText : row.note));
    lEstimateTime->setText(ToWidgetText(row.remainingText));
    // A recording has no end to wait for: its length and size stand in the size's line.
    const bool recording = !row.recordedText.empty();
    Label2->setText(recording ? QStringLiteral("Recorded: ") : QStringLiteral("Download Size: "));
    Label3->setVisible(!recording);
    lEstimateTime->setVisible(!recording);
    // Without a size the bar shows activity, not a percentage.
    if (const std::optional<int> percent = row.percent) {
        suiProgressBar1->setRange(0, 100);
        suiProgressBar1->setValue(*percent);
    } else {
        suiProgressBar1->setRange(0, 0);
    }
}

void TfrmDownload::TransferFinished(const DownloadRow &ended, const TransferResult &result)
{
    if (m_row == 0 || ended.id != m_row)
        return;
    // Cleared before anything else for two reasons. A ShowProgress call made from here on finds no
    // row and cannot draw over the final figures, and close() below ends in reject, which would
    // refuse while m_row is still set.
    m_row = 0;
    m_progressDisplay.Flush();
    ShowFigures(ended); // the final figures, whatever the pace
    // After Stop, bStopClick closes the window itself with mrAbort, so this end needs neither a
    // message nor a second close.
    if (FStopped)
        return;
    // A failure is never passed off as a finished download.
    if (result.outcome == TransferResult::Outcome::Failed)
        ShowMessage(ToWidgetText(ProductName), ToWidgetText(result.reason), true);
    close();
}

void TfrmDownload::bStopClick()
{
    // Set before StopJob, so that a row ending during that call already counts as stopped by the
    // user when TransferFinished sees it.
    if (m_row != 0)
        FStopped = true;
    m_session.StopJob();
    // Calls done directly because reject would return early while m_row is set. mrAbort is 3,
    // apart from QDialog's Rejected (0) and Accepted (1), so a caller can tell a stop from an
    // ordinary close.
    done(mrAbort);
}

void TfrmDownload::reject()
{
    // QDialog routes both Esc and close() through reject, and the dialog stays open when reject
    // leaves it visible. This one test therefore blocks each of those ways out during a transfer.
    if (m_row != 0)
        return;
    m_session.StopJob();
    QDialog::reject();
}

void TfrmDownload::OfferList(const DownloadSession::ListTaken &list)
{
    // If three lists arrive in a row, the first opens at once and the other two wait in m_offers;
    // each pick list that finishes opens the next one.
    m_offers.push_back(list);
    if (!m_picking)
        ShowNextOffer();
}

// Window-modal and not waited for: the session goes on with the job's other pages.
void TfrmDownload::ShowNextOffer()
{
    if (m_offers.empty()) {
        m_picking = false;
        return;
    }
    m_picking = true;
    const DownloadSession::ListTaken list = std::move(m_offers.front());
    m_offers.pop_front();
    auto *pick = new TfrmPickList(this, list.title, list.items, list.savedFiles);
    pick->setAttribute(Qt::WA_DeleteOnClose);
    // Dismissing the list also answers the session, with an empty choice, so the page is not left
    // waiting. The page address is copied into the lambda because the local list is gone by the
    // time the user decides.
    connect(pick, &QDialog::finished, this, [this, pick, pageUrl = list.pageUrl](int result) {
        m_session.TakeListItems(pageUrl, result == QDialog::Accepted ? pick->Chosen() : std::vector<std::size_t>());
        ShowNextOffer();
    });
    pick->open();
}

void TfrmDownload::ShowMessage(const QString &caption, const QString &text, bool error)
{
    m_prompts.ShowMessage(this, caption, text, error ? PromptService::Icon::Error : PromptService::Icon::Information);
}
