/*
 * Runs the program as a browser's native messaging host and checks both its answers and the
 * downloads its messages cause. RunHost feeds framed JSON to a real process and decodes what it
 * prints, while this process, as the running instance, receives the jobs. One test compares
 * answers and counts jobs with the intake removed; the other leaves the intake in place and
 * follows a job through a fixture server to the saved file. The harness, instance and intake are
 * built anew for each row, so no cookies or jobs carry over.
 */
#include "app/BrowserJobs.h"
#include "app/SingleInstance.h"
#include "core/NativeMessageFrames.h"
#include "net/DownloadSession.h"
#include "support/MainWindowHarness.h"
#include "support/ProgramCopy.h"
#include "ui/BrowserJobIntake.h"
#include "ui/TfrmMain.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <optional>

namespace {

const QString ExtensionOrigin = QStringLiteral("chrome-extension://gdibfjpcanhjnlkjmidlehaplbnmbkig/");
const QByteArray MediaHost = "cdn.media.test";
const QByteArray MediaPath = "/members/talk.mp4";
const QString MediaAddress = QStringLiteral("http://cdn.media.test/members/talk.mp4");
const QString PageAddress = QStringLiteral("http://www.media.test/watch/talk");
// Blanks, quotes, an equals sign, a comma and a non-ASCII letter: all a browser may hold.
const QString OddValue = QStringLiteral("s3cr=t \"x\",\u00e9%");
const QString UserAgent = QStringLiteral("Mozilla/5.0 (X11; Linux x86_64) Chromium/120");
constexpr qint64 MediaBytes = 300000;

QJsonObject Cookie(const QString &name, const QString &value, const QString &domain)
{
    return {{QStringLiteral("name"), name},    {QStringLiteral("value"), value},    {QStringLiteral("domain"), domain},
            {QStringLiteral("path"), QStringLiteral("/")}, {QStringLiteral("secure"), false},
            {QStringLiteral("hostOnly"), false}};
}

// A complete, valid save message. The rows that expect a refusal change one thing in it, so the
// error can come from that change alone.
QJsonObject SaveMessage(const QJsonArray &cookies)
{
    return {{QStringLiteral("kind"), QStringLiteral("save")},
            {QStringLiteral("page"), PageAddress},
            {QStringLiteral("title"), QStringLiteral("A talk")},
            {QStringLiteral("media"), QJsonArray{MediaAddress}},
            {QStringLiteral("referrer"), PageAddress},
            {QStringLiteral("userAgent"), UserAgent},
            {QStringLiteral("cookies"), cookies}};
}

// Takes raw bytes, so that bodies which are not valid JSON can be framed too.
QByteArray Frame(const QByteArray &body)
{
    return QByteArray::fromStdString(NativeMessageFrames::Encode(body.toStdString()));
}

QByteArray Frame(const QJsonObject &message)
{
    return Frame(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

// A frame that announces more than the host takes, with all its bytes.
QByteArray OversizedFrame()
{
    // One byte past the limit, the smallest length that must be refused.
    const quint32 length = NativeMessageFrames::MaxBytes + 1;
    QByteArray frame(4, '\0');
    // Native messaging puts the length first, as 32 bits in the machine's own byte order, so the
    // bytes are copied as they lie in memory.
    std::memcpy(frame.data(), &length, 4);
    // The announced bytes really follow, so the host can skip them and find the next frame where
    // it should begin.
    return frame + QByteArray(qsizetype(length), ' ');
}

QList<QJsonObject> Answers(QByteArray output)
{
    QList<QJsonObject> answers;
    NativeMessageFrames frames;
    // A body that is no JSON object turns into an empty object here, which matches none of the
    // expected answers.
    for (const NativeMessageFrames::Frame &frame : frames.Read(output.toStdString()))
        answers.append(QJsonDocument::fromJson(QByteArray::fromStdString(frame.body)).object());
    return answers;
}

QJsonObject Refusal(const QString &error)
{
    return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}};
}

const QJsonObject Accepted{{QStringLiteral("ok"), true}};

} // namespace

// The browser's side of the bridge: the program started as the browser starts its host,
// fed framed messages on standard input, handing jobs to the running instance, which is
// this test's main window, wired as the program wires its own.
class tst_BrowserBridge : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void eachMessageIsAnswered_data();
    void eachMessageIsAnswered();
    void aJobIsSavedWithTheBrowsersCookiesOnly_data();
    void aJobIsSavedWithTheBrowsersCookiesOnly();

private:
    // Runs the host over the input until it ends; its answers.
    QList<QJsonObject> RunHost(const QByteArray &input);

    QTemporaryDir m_runtime;
    std::unique_ptr<ProgramCopy> m_program;
    std::unique_ptr<MainWindowHarness> m_harness;
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<BrowserJobIntake> m_intake;
    int m_jobs = 0;
};

void tst_BrowserBridge::initTestCase()
{
    // Has to precede the claim in init and the first process, so that the test keeps to a
    // temporary runtime directory.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    m_program = std::make_unique<ProgramCopy>(QStringLiteral(QUILLMARK_EXECUTABLE));
    QVERIFY(m_program->Copied());
}

void tst_BrowserBridge::init()
{
    m_harness = std::make_unique<MainWindowHarness>();
    TfrmMain &window = m_harness->Window();
    m_instance = std::make_unique<SingleInstance>(SingleInstance::DefaultServerPath());
    // Without a claimed instance here the host would have no running program to hand its jobs to.
    QCOMPARE(m_instance->Claim({}), SingleInstance::Outcome::Running);
    m_intake = std::make_unique<BrowserJobIntake>(window, m_harness->session, m_harness->prompts);
    ConnectBrowserJobs(*m_instance, *m_intake);
    m_jobs = 0;
    // Counts the jobs that arrive whether or not the intake exists, as it listens to the instance
    // directly.
    connect(m_instance.get(), &SingleInstance::jobRequested, this, [this] { ++m_jobs; });
}

void tst_BrowserBridge::cleanup()
{
    // The intake was given the window, session and prompts of the harness, so it goes before them.
    m_intake.reset();
    m_instance.reset();
    m_harness.reset();
}

QList<QJsonObject> tst_BrowserBridge::RunHost(const QByteArray &input)
{
    // A Chromium browser passes the extension's origin to the host as an argument, so the test
    // does too.
    QProcess &host = m_program->NewProcess({QStringLiteral("--native-messaging"), ExtensionOrigin});
    // Made before the start, so that the end of a quick process is not missed.
    QSignalSpy ended(&host, &QProcess::finished);
    host.start();
    if (!host.waitForStarted(ProgramCopy::ProcessTimeoutMs))
        return {};
    host.write(input);
    // Closing standard input tells the host that no more messages come, which lets it end.
    host.closeWriteChannel();
    // The event loop turns meanwhile: this process is the instance the host hands jobs to.
    if (!ended.wait(ProgramCopy::ProcessTimeoutMs))
        return {};
    // A crash or an error code gives an empty list. Each caller expects at least one answer, so
    // its comparison then fails.
    if (host.exitStatus() != QProcess::NormalExit || host.exitCode() != 0)
        return {};
    return Answers(host.readAllStandardOutput());
}

void tst_BrowserBridge::eachMessageIsAnswered_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QList<QJsonObject>>("answers");
    QTest::addColumn<int>("jobs");

    // The accepted message the other rows start from; its cookie value shows that odd characters
    // alone are no ground for refusal.
    const QJsonObject odd = SaveMessage({Cookie(QStringLiteral("session"), OddValue, QStringLiteral(".media.test"))});
    QJsonObject withoutMedia = odd;
    withoutMedia.remove(QStringLiteral("media"));
    QJsonObject unknownField = odd;
    unknownField.insert(QStringLiteral("exec"), QStringLiteral("rm -rf ~"));
    // Sent as it is, this value would end the Cookie header and start one of its own, so the whole
    // message must be refused.
    QJsonObject lineBreak = SaveMessage({Cookie(QStringLiteral("session"), QStringLiteral("x\r\nX-Admin: 1"),
                                                QStringLiteral(".media.test"))});
    QJsonObject otherScheme = odd;
    otherScheme.insert(QStringLiteral("media"), QJsonArray{QStringLiteral("file:///etc/passwd")});

    QTest::newRow("ping") << Frame(QJsonObject{{QStringLiteral("kind"), QStringLiteral("ping")}})
                          << QList<QJsonObject>{Accepted} << 0;
    QTest::newRow("a save message, a cookie with odd characters") << Frame(odd) << QList<QJsonObject>{Accepted} << 1;
    // Both frames are written at once, so the host has to split them itself and answer twice.
    QTest::newRow("two messages, one answer each") << Frame(odd) + Frame(odd)
                                                   << QList<QJsonObject>{Accepted, Accepted} << 2;
    QTest::newRow("malformed") << Frame("{\"kind\": \"save\",") << QList<QJsonObject>{Refusal(QStringLiteral("Not a JSON object"))}
                               << 0;
    QTest::newRow("not an object") << Frame("[\"save\"]") << QList<QJsonObject>{Refusal(QStringLiteral("Not a JSON object"))} << 0;
    QTest::newRow("unknown kind") << Frame(QJsonObject{{QStringLiteral("kind"), QStringLiteral("delete")}})
                                  << QList<QJsonObject>{Refusal(QStringLiteral("Unknown kind of message"))} << 0;
    // Refusing the large message must not end the run: the frame after it is still answered and
    // gives the one job.
    QTest::newRow("oversized, then read on")
        << OversizedFrame() + Frame(odd)
        << QList<QJsonObject>{Refusal(QStringLiteral("At most 1 MiB a message")), Accepted} << 1;
    QTest::newRow("a field of its own") << Frame(unknownField)
                                        << QList<QJsonObject>{Refusal(QStringLiteral("Unknown field in the message"))} << 0;
    QTest::newRow("no media list") << Frame(withoutMedia) << QList<QJsonObject>{Refusal(QStringLiteral("\"media\" must be a list"))}
                                   << 0;
    QTest::newRow("a line break in a cookie")
        << Frame(lineBreak) << QList<QJsonObject>{Refusal(QStringLiteral("A cookie cannot be sent as a request header"))} << 0;
    QTest::newRow("a media address of another scheme")
        << Frame(otherScheme) << QList<QJsonObject>{Refusal(QStringLiteral("\"media\" must be an http or https address"))} << 0;
}

void tst_BrowserBridge::eachMessageIsAnswered()
{
    QFETCH(QByteArray, input);
    QFETCH(QList<QJsonObject>, answers);
    QFETCH(int, jobs);
    // The jobs taken here only count: none reaches the batch.
    m_intake.reset();

    // The answers are compared as a list, so their order counts as well as their content.
    QCOMPARE(RunHost(input), answers);
    QCOMPARE(m_jobs, jobs);
}

void tst_BrowserBridge::aJobIsSavedWithTheBrowsersCookiesOnly_data()
{
    QTest::addColumn<QJsonArray>("cookies");
    QTest::addColumn<bool>("saved");

    // The tracker cookie belongs to another domain and must not appear in the request, which the
    // exact comparison of the Cookie header checks.
    QTest::newRow("with the page's cookie") << QJsonArray{
        Cookie(QStringLiteral("session"), OddValue, QStringLiteral(".media.test")),
        Cookie(QStringLiteral("tracker"), QStringLiteral("1"), QStringLiteral(".elsewhere.test"))} << true;
    QTest::newRow("without it") << QJsonArray{} << false;
}

void tst_BrowserBridge::aJobIsSavedWithTheBrowsersCookiesOnly()
{
    QFETCH(QJsonArray, cookies);
    QFETCH(bool, saved);
    FixtureServer &server = m_harness->server;
    // The value is expected byte for byte, neither quoted nor escaped; its accented letter goes as
    // two UTF-8 bytes.
    const QByteArray expectedCookie = "session=" + OddValue.toUtf8();
    // The media host answers 403 to a request without the page's cookie.
    connect(&server, &FixtureServer::requestReceived, &server, [&server, expectedCookie](const RecordedRequest &request) {
        if (request.path != MediaPath)
            return;
        FixtureResponse response = FixtureResponse::Generated(MediaBytes);
        if (request.header("Cookie") != expectedCookie) {
            response = FixtureResponse::Literal("members only");
            response.status = 403;
        }
        // The route is set as the request comes in, so the answer depends on the cookie that very
        // request carries.
        server.route(MediaHost + MediaPath, response);
    });
    // Listens before the host runs, since the download may end while RunHost is still waiting.
    QSignalSpy ended(&m_harness->session, &DownloadSession::pageEnded);

    // Accepted means that the job was taken, not that the download worked: the row without the
    // cookie gets the same answer.
    QCOMPARE(RunHost(Frame(SaveMessage(cookies))), QList<QJsonObject>{Accepted});

    // It may have ended while the host still ran.
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, ProgramCopy::ProcessTimeoutMs);
    const auto end = ended.takeFirst().at(0).value<DownloadSession::PageEnd>();
    // Nothing here switches the mode by hand; the job itself must have put the window in batch
    // mode.
    QCOMPARE(m_harness->Window().DownloadMode, TDownloadMode::Batch);
    std::optional<RecordedRequest> media;
    // Goes through all requests and keeps the last one for the media file.
    for (const RecordedRequest &request : server.requests()) {
        if (request.path == MediaPath)
            media = request;
    }
    QVERIFY(media);
    // Referrer and user agent must reach the media host as the browser gave them, in both rows.
    QCOMPARE(media->header("Referer"), PageAddress.toUtf8());
    QCOMPARE(media->header("User-Agent"), UserAgent.toUtf8());
    if (!saved) {
        QCOMPARE(end.result.outcome, TransferResult::Outcome::Failed);
        // The host that wanted the cookie is named.
        QCOMPARE(end.result.reason, "HTTP 403 from " + MediaHost.toStdString());
        // Without a cookie in the message the header must be missing or empty, not filled from
        // elsewhere.
        QCOMPARE(media->header("Cookie"), QByteArray());
        return;
    }
    QCOMPARE(media->header("Cookie"), expectedCookie);
    QCOMPARE(end.result.outcome, TransferResult::Outcome::Finished);
    QFile file(QString::fromStdString(end.path));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compares all 300000 bytes, so a short or altered file fails as well.
    QCOMPARE(file.readAll(), FixtureServer::PatternBytes(0, MediaBytes));
    // The cookie went with the job alone: the program's own store never saw it.
    QCOMPARE(m_harness->engine.Cookies().CookiesFor("http://cdn.media.test/"), std::string());
}

QTEST_MAIN(tst_BrowserBridge)
#include "tst_BrowserBridge.moc"
