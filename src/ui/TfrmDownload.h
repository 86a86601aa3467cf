#pragma once

#include "core/PageDispatch.h"
#include "core/TickClock.h"
#include "net/CurlBrowser.h"
#include "net/MediaDownload.h"
#include "net/PacedNotice.h"
#include "net/TGetDownloadUrlThread.h"
#include "ui/DownloadContext.h"

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class QGroupBox;
class QLabel;
class QPushButton;
class ResolutionRun;
class TPercentProgressBar;
struct TransferResult;

// The modal download window. It first resolves each page address of its list (Panel1),
// then carries out each page's dispatch: the transfer in this window (Panel2), or it
// tells its owner of a cache link or a resolved batch item.
class TfrmDownload final : public QDialog
{
    Q_OBJECT

public:
    // The modal result that both ends the run and closes the window.
    static constexpr int mrAbort = 3;

    // Keeps its own copy of the page addresses; centres its transfer face on the owner.
    TfrmDownload(QWidget *owner, DownloadContext context, const std::vector<std::string> &urlList);
    ~TfrmDownload() override;

    // Stop, for both Stop buttons and for callers that end the window themselves.
    void bStopClick();

    std::vector<std::string> FUrlList;
    // Result slots of the current page; empty means not found yet.
    std::string eDownloadUrl;
    std::string eFileName;
    // Set once the user has stopped a running transfer.
    bool FStopped = false;

    // The page loaders, the transfer and the cache-link server; tests reach in to point
    // them at local servers or shorten timeouts.
    SteadyTickClock FClock;
    CurlBrowser WebBrowser_1;
    CurlBrowser WebBrowser_2;
    MediaDownload FTransfer;
    TGetDownloadUrlThread::Server FCacheServer;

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

signals:
    // Cache-link mode found the media address.
    void cacheLinkFound(const QString &address);
    // Batch mode resolved a page to a media file.
    void itemResolved(const TMy_Download &item);
    // The transfer in this window ended: finished, failed or stopped.
    void transferEnded(const std::string &fileName, const TransferResult &result);
    // Batch mode got no media address for a page, for this reason.
    void pageFailed(const std::string &pageUrl, const std::string &reason);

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
    void CarryOut(const DispatchAction &action);
    void StartResolverThread(const std::string &pageUrl);
    void ShowCacheLink(const QString &address);
    void StartTransfer(const DispatchAction &action);
    void CentreOnOwner();
    void ShowProgress();
    void ShowFileName(const std::string &fileName);
    void TransferFinished(const TransferResult &result);
    void ShowMessage(const QString &caption, const QString &text, bool error);

    DownloadContext m_context;
    std::string m_transferFileName;
    std::unique_ptr<ResolutionRun> FRun;
    std::unique_ptr<TGetDownloadUrlThread> FResolverThread;
    // The panel shows the transfer's latest figures at display pace, not per chunk.
    PacedNotice m_progressDisplay{[this] { ShowProgress(); }};
};
