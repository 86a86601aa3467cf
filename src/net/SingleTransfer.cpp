#include "net/SingleTransfer.h"

#include "core/TickClock.h"
#include "net/HttpTransfer.h"
#include "net/MediaFile.h"
#include "net/MediaRequest.h"

SingleTransfer::SingleTransfer(HttpEngine &engine, const TickClock &clock, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_clock(clock)
{
}

SingleTransfer::~SingleTransfer() = default;

void SingleTransfer::Start(const std::string &url, const std::string &targetPath, const std::string &visitorCookie)
{
    m_progress = {};
    m_file = std::make_unique<MediaFile>(targetPath);
    m_transfer = std::make_unique<HttpTransfer>(m_engine);
    ConfigureMediaRequest(*m_transfer, url, m_userAgent.c_str(), visitorCookie);
    m_transfer->SetInactivityTimeout(m_inactivityTimeout);
    m_transfer->SetBodySink(MediaFileSink(*m_transfer, *m_file, m_playlistAnswer));
    connect(m_transfer.get(), &HttpTransfer::progressed, this, &SingleTransfer::OnProgressed);
    connect(m_transfer.get(), &HttpTransfer::requestDone, this, &SingleTransfer::OnRequestDone);
    m_running = true;
    m_transfer->Start();
}

void SingleTransfer::Stop()
{
    if (m_running)
        m_transfer->Abort();
}

void SingleTransfer::OnProgressed()
{
    // Taken from the current answer's lines only, so a followed redirect's length
    // never stands for the media file's; an error answer's length is its message's.
    m_progress.SetTotal(m_transfer->StatusCode() < 400 ? ContentLengthOf(m_transfer->RcvdHeader()) : std::nullopt);
    // The speed samples start with the first body data, not with the headers.
    if (const qint64 received = m_transfer->RcvdCount(); received != m_progress.Received())
        m_progress.OnDocData(received, m_clock.TickCount());
    emit progressChanged();
}

void SingleTransfer::OnRequestDone(const TransferResult &result)
{
    m_running = false;
    if (m_playlistAnswer && result.outcome == TransferResult::Outcome::Failed) {
        m_file->Close();
        emit finished({TransferResult::Outcome::Failed, "The address is a stream playlist"});
    } else if (result.outcome == TransferResult::Outcome::Finished && !m_file->Commit()) {
        emit finished({TransferResult::Outcome::Failed, "Cannot write file"});
    } else {
        m_file->Close();
        emit finished(result);
    }
}
