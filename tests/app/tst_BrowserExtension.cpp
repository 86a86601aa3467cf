#include "app/SingleInstance.h"
#include "support/ChromiumBrowser.h"
#include "support/FixtureServer.h"
#include "support/MediaProbe.h"
#include "support/ProgramCopy.h"
#include "support/StreamMedia.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <optional>

namespace {

const QString ExtensionId = QStringLiteral("gdibfjpcanhjnlkjmidlehaplbnmbkig");
// The wait for a file saved: the program is a sanitized build, the stream is muxed.
constexpr int SaveTimeoutMs = 90000;
constexpr int PageTimeoutMs = 30000;
constexpr qint64 MediaBytes = 300000;
constexpr qint64 TrailerBytes = 5000;
// What the page's sign-in leaves: an equals sign, quotes and a comma, as sites' do.
const QByteArray MemberCookie = "member=k1=v\"2\",x";

FixtureResponse Page(const QByteArray &title, const QByteArray &script, const QByteArray &cookie = {})
{
    FixtureResponse page = FixtureResponse::Literal("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title
                                                    + "</title></head><body><div id=\"player\"></div><script>" + script
                                                    + "</script></body></html>");
    page.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    if (!cookie.isEmpty())
        page.headers.emplace_back("Set-Cookie", cookie + "; Path=/members");
    return page;
}

// The player fetches the master playlist, then its variant: nothing in the markup names them.
const QByteArray PlayerScript =
    "fetch('master.m3u8').then(r => r.text())"
    ".then(t => fetch(t.trim().split('\\n').pop())).then(r => r.text());";

} // namespace

// The extension in a real Chromium, its host registered as a user registers it, and the
// program itself (offscreen) as the receiving end: what a page loads by script is listed
// and saved, with the page's cookies. One browser and one program serve every case, each
// on a page and tab of its own.
class tst_BrowserExtension : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void aScriptBuiltStreamIsSavedWithPictureAndSound();
    void aMembersOnlyFileIsSavedWithThePagesCookie();
    void thePopupListsWhatThePageLoaded();

private:
    QString Address(const QByteArray &path) const { return m_server.origin() + QString::fromLatin1(path); }
    static QString PopupAddress() { return QStringLiteral("chrome-extension://") + ExtensionId + QStringLiteral("/popup.html"); }
    // Opens the page in a tab in front and waits until the extension's button counts this many.
    void OpenPage(const QString &address, int count);
    // The files saved so far in the output folder (none of the program's unfinished ones).
    QStringList Saved() const;
    // The one file saved, once the program has saved one within the time; empty if none.
    QString WaitForSaved() const;
    static bool IsMedia(const QString &path);

    QTemporaryDir m_home;
    QString m_output;
    FixtureServer m_server;
    StreamMedia m_media;
    std::unique_ptr<ProgramCopy> m_program;
    ChromiumBrowser m_browser;
    QString m_extensionPage; // a session with a page of the extension
    QString m_tab;
};

void tst_BrowserExtension::initTestCase()
{
    QVERIFY(m_home.isValid());
    // A home of its own: the host's registration, the browser's profile, the program's
    // socket and list all land in it.
    const QDir home(m_home.path());
    for (const char *folder : {"config", "data", "cache", "runtime", "output"})
        QVERIFY(home.mkpath(QString::fromLatin1(folder)));
    QVERIFY(QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral("cache"))));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.filePath(QStringLiteral("runtime"))));
    m_output = home.filePath(QStringLiteral("output"));
    QVERIFY2(m_media.Make(), qPrintable(m_media.Error()));

    m_program = std::make_unique<ProgramCopy>(QStringLiteral(QUILLMARK_EXECUTABLE));
    QVERIFY(m_program->Copied());
    QFile settings(QDir(m_program->Folder()).filePath(QStringLiteral("settings.ini")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[Output]\nOutputDirectory=" + QFile::encodeName(m_output) + "/\n");
    settings.close();

    QProcess &install = m_program->NewProcess({QStringLiteral("--install-browser-hosts")});
    install.start();
    QVERIFY(install.waitForFinished(ProgramCopy::ProcessTimeoutMs));
    QCOMPARE(install.exitCode(), 0);

    // The profile where --install-browser-hosts put Chromium's host manifest.
    const QString failure = m_browser.Start(QStringLiteral(QUILLMARK_EXTENSION_FOLDER),
                                            home.filePath(QStringLiteral("config/chromium")));
    if (!failure.isEmpty())
        QSKIP(qPrintable(QStringLiteral("Chromium cannot start here, so the extension is not tried in it: ") + failure));

    // The hand-over's socket is named after the desktop session: the program runs in the
    // browser's, where the host the browser starts looks for it.
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("DISPLAY", m_browser.Display().toLatin1());
    QProcess &program = m_program->NewProcess();
    program.start();
    QVERIFY(program.waitForStarted(ProgramCopy::ProcessTimeoutMs));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(SingleInstance::DefaultServerPath()), ProgramCopy::ProcessTimeoutMs);
    // A page of the extension's own, behind every other, asks the browser what the
    // extension shows. Its service worker is not asked: the browser stops and starts it
    // as it likes, and a session with a stopped one answers nothing.
    const QString page = m_browser.OpenTab(PopupAddress(), false);
    QVERIFY2(!page.isEmpty(), qPrintable(m_browser.LastError()));
    m_extensionPage = m_browser.Attach(page);
    QVERIFY2(!m_extensionPage.isEmpty(), qPrintable(m_browser.LastError()));
    QVERIFY2(m_browser.WaitUntil(m_extensionPage, QStringLiteral("typeof chrome.action === 'object'"), PageTimeoutMs),
             qPrintable(m_browser.LastError()));
}

void tst_BrowserExtension::init()
{
    // What an earlier case saved is not taken for this one's.
    QVERIFY(QDir(m_output).removeRecursively() && QDir().mkpath(m_output));
}

void tst_BrowserExtension::cleanup()
{
    if (!m_tab.isEmpty())
        m_browser.CloseTab(std::exchange(m_tab, QString()));
}

void tst_BrowserExtension::OpenPage(const QString &address, int count)
{
    m_tab = m_browser.OpenTab(address);
    QVERIFY2(!m_tab.isEmpty(), qPrintable(m_browser.LastError()));
    const QString badge = QStringLiteral(
                              "(async () => { const [tab] = await chrome.tabs.query({active: true, lastFocusedWindow: true});"
                              " return tab && tab.url === '%1' && await chrome.action.getBadgeText({tabId: tab.id}) === '%2';"
                              " })()")
                              .arg(address)
                              .arg(count);
    QVERIFY2(m_browser.WaitUntil(m_extensionPage, badge, PageTimeoutMs), qPrintable(m_browser.LastError()));
}

bool tst_BrowserExtension::IsMedia(const QString &path)
{
    static const QStringList Kinds{QStringLiteral("mp4"), QStringLiteral("mkv"), QStringLiteral("ts")};
    return Kinds.contains(QFileInfo(path).suffix());
}

QStringList tst_BrowserExtension::Saved() const
{
    QStringList saved;
    QDirIterator files(m_output, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (IsMedia(path))
            saved.append(path);
    }
    return saved;
}

QString tst_BrowserExtension::WaitForSaved() const
{
    // Looked at as the folder changes, until a clock's bound: a wait counted in tries
    // would stretch with each look.
    QFileSystemWatcher watcher({m_output});
    QSignalSpy changed(&watcher, &QFileSystemWatcher::directoryChanged);
    const QDeadlineTimer deadline(SaveTimeoutMs);
    while (Saved().isEmpty() && !deadline.hasExpired())
        changed.wait(int(deadline.remainingTime()));
    return Saved().size() == 1 ? Saved().constFirst() : QString();
}

// The keyboard command sends the master playlist the player fetched, before its variant;
// the program saves the stream whole, picture and sound in one file.
void tst_BrowserExtension::aScriptBuiltStreamIsSavedWithPictureAndSound()
{
    m_media.RouteHls(m_server, "127.0.0.1/hls");
    m_server.route("127.0.0.1/hls/player.html", Page("A script-built player", PlayerScript));
    OpenPage(Address("/hls/player.html"), 2);
    if (QTest::currentTestFailed())
        return;

    QVERIFY2(m_browser.PressKeys(QStringLiteral("alt+shift+q")), qPrintable(m_browser.LastError()));

    const QString saved = WaitForSaved();
    QVERIFY2(!saved.isEmpty(), qPrintable(Saved().join(u' ')));
    const std::vector<ProbedStream> streams = ProbeStreams(saved);
    QStringList types;
    for (const ProbedStream &stream : streams)
        types.append(stream.type);
    types.sort();
    QCOMPARE(types, (QStringList{QStringLiteral("audio"), QStringLiteral("video")}));
    QCOMPARE(DecodeErrors(saved), QByteArray());
}

// The media host answers 403 to a request without the cookie the page set: the program
// gets it from the extension, with the page as referrer and the browser's user agent.
void tst_BrowserExtension::aMembersOnlyFileIsSavedWithThePagesCookie()
{
    connect(&m_server, &FixtureServer::requestReceived, this, [this](const RecordedRequest &request) {
        if (request.path != "/members/talk.mp4")
            return;
        FixtureResponse answer = FixtureResponse::Generated(MediaBytes);
        answer.headers = {{"Content-Type", "video/mp4"}};
        if (request.header("Cookie") != MemberCookie) {
            answer = FixtureResponse::Literal("members only");
            answer.status = 403;
        }
        m_server.route("127.0.0.1/members/talk.mp4", answer);
    });
    m_server.route("127.0.0.1/members/page.html",
                   Page("Members only", "fetch('talk.mp4').then(r => r.arrayBuffer());", MemberCookie));
    const QString page = Address("/members/page.html");
    OpenPage(page, 1);
    if (QTest::currentTestFailed())
        return;

    QVERIFY2(m_browser.PressKeys(QStringLiteral("alt+shift+q")), qPrintable(m_browser.LastError()));

    const QString path = WaitForSaved();
    QVERIFY2(!path.isEmpty(), qPrintable(Saved().join(u' ')));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), FixtureServer::PatternBytes(0, MediaBytes));
    std::optional<RecordedRequest> browserPage;
    std::optional<RecordedRequest> programMedia;
    for (const RecordedRequest &request : m_server.requests()) {
        if (request.path == "/members/page.html")
            browserPage = request;
        if (request.path == "/members/talk.mp4" && request.header("Referer") == page.toUtf8())
            programMedia = request;
    }
    QVERIFY(browserPage && programMedia);
    QCOMPARE(programMedia->header("Cookie"), MemberCookie);
    QCOMPARE(programMedia->header("User-Agent"), browserPage->header("User-Agent"));
    // The cookie went with that job alone: the program's own store never took it.
    QFile jar(QDir(m_program->Folder()).filePath(QStringLiteral("cookies.txt")));
    QVERIFY(!jar.open(QIODevice::ReadOnly) || !jar.readAll().contains("k1=v"));
}

// Opened as a tab of the extension behind the page, the popup lists the page's stream,
// its variant and its file, with the size the server named.
void tst_BrowserExtension::thePopupListsWhatThePageLoaded()
{
    m_media.RouteHls(m_server, "127.0.0.1/mixed");
    FixtureResponse trailer = FixtureResponse::Generated(TrailerBytes);
    trailer.headers = {{"Content-Type", "video/mp4"}};
    m_server.route("127.0.0.1/mixed/trailer.mp4", trailer);
    m_server.route("127.0.0.1/mixed/page.html",
                   Page("Two clips", PlayerScript.chopped(1) + ".then(() => fetch('trailer.mp4')).then(r => r.blob());"));
    OpenPage(Address("/mixed/page.html"), 3);
    if (QTest::currentTestFailed())
        return;

    const QString popup = m_browser.OpenTab(PopupAddress(), false);
    QVERIFY2(!popup.isEmpty(), qPrintable(m_browser.LastError()));
    const QString session = m_browser.Attach(popup);
    QVERIFY(!session.isEmpty());
    const QString rows = QStringLiteral("[...document.querySelectorAll('#list li')].map(item =>"
                                        " [...item.querySelectorAll('span')].map(cell => cell.textContent).join(' | '))");
    QVERIFY2(m_browser.WaitUntil(session, QStringLiteral("document.querySelectorAll('#list li').length === 3"),
                                 PageTimeoutMs),
             qPrintable(m_browser.LastError()));
    const QJsonArray listed = m_browser.Evaluate(session, rows).value_or(QJsonValue()).toArray();
    const QString title = m_browser.Evaluate(session, QStringLiteral("document.getElementById('title').textContent"))
                              .value_or(QJsonValue())
                              .toString();
    m_browser.CloseTab(popup);

    QCOMPARE(title, QStringLiteral("Two clips"));
    QStringList shown;
    for (const QJsonValue &row : listed)
        shown.append(row.toString());
    // The playlists' sizes are whatever their texts hold: only their kind and address are checked.
    QCOMPARE(shown.size(), 3);
    QVERIFY2(shown[0].startsWith(QStringLiteral("HLS | ") + Address("/mixed/master.m3u8") + QStringLiteral(" | ")),
             qPrintable(shown[0]));
    QVERIFY2(shown[1].startsWith(QStringLiteral("HLS variant | ") + Address("/mixed/pic.m3u8") + QStringLiteral(" | ")),
             qPrintable(shown[1]));
    QCOMPARE(shown[2], QStringLiteral("File | ") + Address("/mixed/trailer.mp4") + QStringLiteral(" | 4.9 KB"));
}

QTEST_MAIN(tst_BrowserExtension)
#include "tst_BrowserExtension.moc"
