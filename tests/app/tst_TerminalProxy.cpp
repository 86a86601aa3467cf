/*
 * Checks which proxy the program uses by looking at where its requests turn up. One fixture server
 * serves the clip and doubles as the HTTP proxy, a SOCKS server is given its port, and a second
 * fixture server stands behind the proxy variables and must stay unused. Each data row names the
 * proxy, how it is passed and whether the clip gets saved; servers and download folder are made
 * anew for each row.
 */
#include "support/FileBytes.h"
#include "support/FixtureServer.h"
#include "support/SocksServer.h"
#include "support/TerminalProgram.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr qint64 ClipSize = 120001;
const QByteArray Secret = "hunter2";

} // namespace

// The proxy of the run without a window: --proxy, else settings.ini, else the variables.
class tst_TerminalProxy final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void chosenProxyCarriesEveryRequest_data();
    void chosenProxyCarriesEveryRequest();

private:
    // Needs m_program, whose folder outlives the rows, so cleanup() removes the file before the
    // next row could read it.
    QString SettingsFile() const { return m_program->Folder() + QStringLiteral("/settings.ini"); }

    std::unique_ptr<TerminalProgram> m_program;
    std::unique_ptr<FixtureServer> m_variablesProxy; // what http_proxy and https_proxy name
    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<QTemporaryDir> m_folder;
};

void tst_TerminalProxy::initTestCase()
{
    m_program = std::make_unique<TerminalProgram>(QStringLiteral(QUILLMARK_EXECUTABLE));
    QVERIFY(m_program->Copied());
}

void tst_TerminalProxy::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    m_variablesProxy = std::make_unique<FixtureServer>();
    m_server = std::make_unique<FixtureServer>();
    m_server->route("files.example/clip.ogv", FixtureResponse::Generated(ClipSize));
    // The direct rows ask for the clip by this host, since files.example is a made-up name that
    // only a proxy can serve.
    m_server->route("127.0.0.1/clip.ogv", FixtureResponse::Generated(ClipSize));
    m_server->requireProxyCredentials("agent", Secret);
}

void tst_TerminalProxy::cleanup()
{
    // Runs after a failed row as well; when the row wrote no settings, the removal does nothing.
    QFile::remove(SettingsFile());
    m_server.reset();
    m_variablesProxy.reset();
    m_folder.reset();
}

void tst_TerminalProxy::chosenProxyCarriesEveryRequest_data()
{
    QTest::addColumn<QString>("kind");      // http, socks or direct
    QTest::addColumn<bool>("fromSettings"); // settings.ini [Options] Proxy, not --proxy
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<bool>("saved");
    QTest::newRow("--proxy http with credentials") << QStringLiteral("http") << false << Secret << true;
    QTest::newRow("--proxy socks5h with credentials") << QStringLiteral("socks") << false << Secret << true;
    QTest::newRow("--proxy socks5h, wrong password") << QStringLiteral("socks") << false << QByteArray("guess") << false;
    // An empty value is still a choice: it must not fall back to the variables.
    QTest::newRow("--proxy \"\" goes direct") << QStringLiteral("direct") << false << QByteArray() << true;
    QTest::newRow("settings.ini Proxy") << QStringLiteral("http") << true << Secret << true;
    QTest::newRow("settings.ini empty Proxy") << QStringLiteral("direct") << true << QByteArray() << true;
}

void tst_TerminalProxy::chosenProxyCarriesEveryRequest()
{
    QFETCH(QString, kind);
    QFETCH(bool, fromSettings);
    QFETCH(QByteArray, password);
    QFETCH(bool, saved);
    // Started in every row, so that the rows without SOCKS can show that nothing reached it.
    SocksServer socks("agent", Secret, m_server->port());
    const QByteArray socksAt = "127.0.0.1:" + QByteArray::number(socks.port());
    QByteArray proxy;
    QString address = QStringLiteral("http://files.example/clip.ogv");
    if (kind == QLatin1String("http"))
        proxy = "http://agent:" + password + '@' + m_server->proxy().toLatin1();
    else if (kind == QLatin1String("socks"))
        proxy = "socks5h://agent:" + password + '@' + socksAt;
    else
        address = m_server->origin() + QStringLiteral("/clip.ogv");
    QStringList arguments{QStringLiteral("--save-to"), m_folder->path(), address};
    if (fromSettings) {
        // Closed at the end of this block, which hands the text to the file system before the
        // program starts.
        QFile settings(SettingsFile());
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[Options]\nProxy=" + proxy + '\n');
    } else {
        arguments << QStringLiteral("--proxy") << QString::fromLatin1(proxy);
    }

    const TerminalProgram::Finished run =
        TerminalProgram::WaitFor(m_program->Start(arguments, m_variablesProxy->port()));

    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QVERIFY(m_variablesProxy->requests().empty());
    QVERIFY(!run.output.contains(Secret) && !run.errorOutput.contains(Secret));
    if (!saved) {
        QCOMPARE(run.exitCode, 1);
        // The message names the proxy by host and port only, without user or password.
        QCOMPARE(run.output, "failed\t" + address.toUtf8() + "\tProxy " + socksAt + ": handshake failed\n");
        // Shows that a login was refused, and not that the proxy was out of reach.
        QVERIFY(socks.refusedLogins() > 0);
        return;
    }
    QCOMPARE(run.exitCode, 0);
    QVERIFY(FileBytes(m_folder->filePath(QStringLiteral("clip.ogv"))) == FixtureServer::PatternBytes(0, ClipSize));
    // With no requests the loop below would pass without checking anything.
    QVERIFY(!m_server->requests().empty());
    for (const RecordedRequest &request : m_server->requests())
        QCOMPARE(request.viaProxy, kind == QLatin1String("http"));
    // Compares two booleans: the list must be non-empty for socks and empty for http and direct.
    QCOMPARE(socks.destinations().isEmpty(), kind != QLatin1String("socks"));
}

QTEST_GUILESS_MAIN(tst_TerminalProxy)
#include "tst_TerminalProxy.moc"
