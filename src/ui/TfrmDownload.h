#pragma once

#include "core/PageDispatch.h"
#include "net/DownloadSession.h"
#include "net/DownloadJob.h"
#include "net/PacedNotice.h"

#include <QDialog>

#include <deque>
#include <memory>
#include <string>
#include <vector>

class PromptService;
class QGroupBox;
class QLabel;
class QPushButton;
class TPercentProgressBar;
struct TransferResult;

// The modal download window. It shows the session resolving each page address of its
// job (Panel1), then, in single mode, the job's row (Panel2); it closes when the job is
// done. A page that lists videos opens a pick list over it.
class TfrmDownload final : public QDialog
{
    Q_OBJECT

public:
    // The modal result that both ends the run and closes the window.
    static constexpr int mrAbort = 3;

    // Keeps its own copy of the page addresses; centres its transfer face on the owner.
    TfrmDownload(QWidget *owner, DownloadSession &session, PromptService &prompts, DownloadJob job);
    ~TfrmDownload() override;

    // Stop, for both Stop buttons and for callers that end the window themselves.
    void bStopClick();

    std::vector<std::string> FUrlList;
    // Result slots of the current page; empty means not found yet.
    std::string eDownloadUrl;
    std::string eFileName;
    // Set once the user has stopped a running transfer.
    bool FStopped = false;

    QWidget *Panel1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *lUrl = nullptr;
    QPushButton *bStop = nullptr;

    QWidget *Panel2 = nullptr;
    QLabel *lFileName = nullptr;
    TPercentProgressBar *suiProgressBar1 = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *lReceiveData = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *lEstimateTime = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *lReceiveSpeed = nullptr;
    QLabel *Image1 = nullptr;
    QPushButton *suiButton1 = nullptr;

public slots:
    // The close box and Esc: ignored while a file is transferred (the window closes when
    // it ends); otherwise the window stops and closes.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void BuildPanel1();
    void BuildPanel2();
    void FitClientTo(const QWidget *panel);
    void FormShow();
    void ResolveLinks();
    void ShowAgeGate();
    void CloseAfterBatch();
    void ShowDispatch(const DispatchAction &action);
    void ShowUnresolved(const std::string &reason);
    void ShowTransferPanel();
    void CentreOnOwner();
    void FollowRow(RowId id);
    void ShowRowName(RowId id);
    void ShowProgress();
    void ShowFigures(const DownloadRow &row);
    void ShowFileName(const std::string &fileName);
    void TransferFinished(const DownloadRow &ended, const TransferResult &result);
    void ShowMessage(const QString &caption, const QString &text, bool error);
    void OfferList(const DownloadSession::ListTaken &list);
    void ShowNextOffer();

    DownloadSession &m_session;
    PromptService &m_prompts;
    DownloadJob m_job;
    RowId m_row = 0; // the job's row while its transfer runs
    // Lists to pick from, one pick list at a time, in the order they came.
    std::deque<DownloadSession::ListTaken> m_offers;
    bool m_picking = false;
    // The panel shows the transfer's latest figures at display pace, not per chunk.
    PacedNotice m_progressDisplay{[this] { ShowProgress(); }};
};
