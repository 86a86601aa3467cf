#include "net/DownloadSession.h"
#include "net/HttpEngine.h"
#include "net/SessionPrompts.h"
#include "support/FileBytes.h"
#include "support/FixtureServer.h"
#include "support/WatchPage.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <memory>

namespace {

constexpr int Bound = 20000;

// Answers the overwrite question as told and counts the questions.
class AnsweringPrompts final : public SessionPrompts
{
public:
    bool ConfirmReplace(const std::string &path) override
    {
        asked.push_back(path);
        return replace;
    }

    bool replace = false;
    std::vector<std::string> asked;
};

} // namespace

// The whole flow without a window: pages resolved, files named and saved, duplicates and
// overwrites decided by the session alone.
class tst_DownloadSession final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void batchJobSavesEachPageOnce();
    void singleJobAsksBeforeReplacing_data();
    void singleJobAsksBeforeReplacing();

private:
    DownloadJob Job(TDownloadMode mode, std::vector<std::string> urls) const;
    QString Target(const char *name) const { return m_folder->filePath(QString::fromLatin1(name)); }

    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<HttpEngine> m_engine;
    std::unique_ptr<QTemporaryDir> m_folder;
    AnsweringPrompts m_prompts;
    std::unique_ptr<DownloadSession> m_session;
};

void tst_DownloadSession::init()
{
    m_server = std::make_unique<FixtureServer>();
    m_engine = std::make_unique<HttpEngine>(std::string());
    m_engine->SetProxySource(m_server->proxySource());
    m_folder = std::make_unique<QTemporaryDir>();
    m_prompts = {};
    m_session = std::make_unique<DownloadSession>(*m_engine, m_prompts);
    m_server->route("www.youtube.com/watch?v=one", FixtureResponse::Literal(WatchPage("One!", "one.flv")));
    m_server->route("www.youtube.com/watch?v=two", FixtureResponse::Literal(WatchPage("Two!", "two.flv")));
    m_server->route("www.youtube.com/watch?v=again", FixtureResponse::Literal(WatchPage("one!", "again.flv")));
    m_server->route("www.youtube.com/watch?v=other", FixtureResponse::Literal(WatchPage("One!", "other.flv")));
    m_server->route("www.youtube.com/watch?v=rerun", FixtureResponse::Literal(WatchPage("Rerun!", "one.flv")));
    // Still coming when a later page of the job resolves.
    FixtureResponse slow = FixtureResponse::Generated(300000);
    slow.pieces = {{1000, 0}, {1000, 3000}};
    m_server->route("media.example/one.flv", slow);
    m_server->route("media.example/two.flv", FixtureResponse::Generated(200000));
    m_server->route("media.example/again.flv", FixtureResponse::Generated(100000));
    m_server->route("media.example/other.flv", FixtureResponse::Generated(50000));
}

void tst_DownloadSession::cleanup()
{
    m_session.reset();
    m_engine.reset();
    m_server.reset();
    m_folder.reset();
}

DownloadJob tst_DownloadSession::Job(TDownloadMode mode, std::vector<std::string> urls) const
{
    return {std::move(urls), {mode, true, [] { return vqNormal; }}, (m_folder->path() + QLatin1Char('/')).toStdString(), {}};
}

void tst_DownloadSession::batchJobSavesEachPageOnce()
{
    BatchDownloads &batch = m_session->Batch();
    QSignalSpy completed(m_session.get(), &DownloadSession::listCompleted);
    QSignalSpy ended(m_session.get(), &DownloadSession::downloadEnded);
    QSignalSpy pagesEnded(m_session.get(), &DownloadSession::pageEnded);

    // "One" and "one" are two files; a second video titled "One" takes a free name; the
    // same video from another page is fetched once.
    m_session->StartJob(Job(TDownloadMode::Batch, {"http://www.youtube.com/watch?v=one", "http://www.youtube.com/watch?v=two",
                                                   "http://www.youtube.com/watch?v=again", "http://www.youtube.com/watch?v=other",
                                                   "http://www.youtube.com/watch?v=rerun"}));

    QVERIFY(completed.wait(Bound));
    QTRY_COMPARE_WITH_TIMEOUT(batch.Count(), 0, Bound);
    QCOMPARE(ended.size(), 1); // the last transfer tells the end
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files, QDir::Name),
             (QStringList{QStringLiteral("One (2).flv"), QStringLiteral("One.flv"), QStringLiteral("Two.flv"),
                          QStringLiteral("one.flv")}));
    QVERIFY(FileBytes(Target("One.flv")) == FixtureServer::PatternBytes(0, 300000));
    QVERIFY(FileBytes(Target("one.flv")) == FixtureServer::PatternBytes(0, 100000));
    QVERIFY(FileBytes(Target("One (2).flv")) == FixtureServer::PatternBytes(0, 50000));
    QVERIFY(FileBytes(Target("Two.flv")) == FixtureServer::PatternBytes(0, 200000));
    QVERIFY(m_prompts.asked.empty());
    // Every page ends once, with its file or why it has none.
    std::map<std::string, DownloadSession::PageEnd> pages;
    for (const QList<QVariant> &signal : pagesEnded) {
        const auto end = signal.first().value<DownloadSession::PageEnd>();
        QVERIFY(pages.emplace(end.pageUrl, end).second);
    }
    QCOMPARE(pages.size(), std::size_t(5));
    const DownloadSession::PageEnd &one = pages["http://www.youtube.com/watch?v=one"];
    QCOMPARE(one.result.outcome, TransferResult::Outcome::Finished);
    QCOMPARE(one.path, Target("One.flv").toStdString());
    QCOMPARE(one.bytes, std::int64_t(300000));
    QCOMPARE(pages["http://www.youtube.com/watch?v=two"].bytes, std::int64_t(200000));
    QCOMPARE(pages["http://www.youtube.com/watch?v=again"].path, Target("one.flv").toStdString());
    QCOMPARE(pages["http://www.youtube.com/watch?v=other"].path, Target("One (2).flv").toStdString());
    const DownloadSession::PageEnd &rerun = pages["http://www.youtube.com/watch?v=rerun"];
    QCOMPARE(rerun.result.outcome, TransferResult::Outcome::Failed);
    QCOMPARE(rerun.result.reason, std::string("Already on the list as One.flv"));
}

void tst_DownloadSession::singleJobAsksBeforeReplacing_data()
{
    QTest::addColumn<bool>("fileThere");
    QTest::addColumn<bool>("replace");
    QTest::addColumn<QByteArray>("saved");

    QTest::newRow("nothing there") << false << false << FixtureServer::PatternBytes(0, 300000);
    QTest::newRow("there, replaced") << true << true << FixtureServer::PatternBytes(0, 300000);
    QTest::newRow("there, kept") << true << false << QByteArray("old");
}

void tst_DownloadSession::singleJobAsksBeforeReplacing()
{
    QFETCH(bool, fileThere);
    QFETCH(bool, replace);
    QFETCH(QByteArray, saved);
    if (fileThere) {
        QFile old(Target("One.flv"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    m_prompts.replace = replace;
    QSignalSpy named(m_session.get(), &DownloadSession::singleNamed);
    QSignalSpy declined(m_session.get(), &DownloadSession::singleDeclined);
    QSignalSpy ended(m_session.get(), &DownloadSession::singleEnded);

    m_session->StartJob(Job(TDownloadMode::Single, {"http://www.youtube.com/watch?v=one"}));

    QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty() || !declined.isEmpty(), Bound);
    QCOMPARE(m_prompts.asked.size(), std::size_t(fileThere ? 1 : 0));
    QCOMPARE(declined.size(), fileThere && !replace ? 1 : 0);
    if (declined.isEmpty()) {
        QCOMPARE(named.first().first().value<std::string>(), std::string("One.flv"));
        QCOMPARE(ended.first().first().value<TransferResult>().outcome, TransferResult::Outcome::Finished);
    }
    QVERIFY(FileBytes(Target("One.flv")) == saved);
}

QTEST_MAIN(tst_DownloadSession)
#include "tst_DownloadSession.moc"
