/*
 * Runs the terminal program against a local openssl server, once with SSL_CERT_FILE naming the
 * test authority and once without it. The set-up writes certificates, page and clip before it
 * starts the server, whose arguments and working directory point at them. Each data row then
 * changes the environment, starts the program and checks its exit code, output and saved file.
 */
#include "support/FileBytes.h"
#include "support/FixtureServer.h"
#include "support/TerminalProgram.h"
#include "support/TestCertificates.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 ClipSize = 150001;

// Port 0 lets the system pick a port. The listening socket closes with the local server on return,
// which leaves the port for openssl to bind; 0 as the result means that listening failed.
quint16 FreePort()
{
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// An https address whose server's certificate comes from an authority of the user's own,
// named by SSL_CERT_FILE; openssl's own web server in a process of its own.
class tst_TerminalTls final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void authorityFromTheEnvironment_data();
    void authorityFromTheEnvironment();

private:
    std::unique_ptr<TerminalProgram> m_program;
    QTemporaryDir m_site;
    QProcess m_server;
    quint16 m_port = 0;
};

void tst_TerminalTls::initTestCase()
{
    m_program = std::make_unique<TerminalProgram>(QStringLiteral(QUILLMARK_EXECUTABLE));
    QVERIFY(m_program->Copied());
    QVERIFY(MakeTestCertificates(m_site.path()));
    // The title matters: the saved clip is later looked up as "Over TLS.ogv", the page's title
    // with the clip's extension.
    QVERIFY(WriteFile(m_site.filePath(u"page.html"_s),
                      "<html><head><title>Over TLS</title></head><body><video src=\"clip.ogv\"></video></body></html>"));
    QVERIFY(WriteFile(m_site.filePath(u"clip.ogv"_s), FixtureServer::PatternBytes(0, ClipSize)));
    m_port = FreePort();
    QVERIFY(m_port != 0);
    // Serves the folder's files, one connection after another.
    m_server.setWorkingDirectory(m_site.path());
    m_server.start(u"openssl"_s, {u"s_server"_s, u"-quiet"_s, u"-WWW"_s, u"-accept"_s,
                                  u"127.0.0.1:"_s + QString::number(m_port), u"-cert"_s, m_site.filePath(u"server.pem"_s),
                                  u"-key"_s, m_site.filePath(u"server.key"_s)});
    QVERIFY(m_server.waitForStarted(10000));
    bool listening = false;
    // A started process need not be listening yet, so fresh sockets probe the port, with 50 ms
    // between tries, until one connects or 10 s have passed.
    for (QDeadlineTimer deadline(10000); !listening && !deadline.hasExpired(); QTest::qWait(50)) {
        QTcpSocket probe;
        probe.connectToHost(u"127.0.0.1"_s, m_port);
        listening = probe.waitForConnected(200);
    }
    QVERIFY(listening);
}

void tst_TerminalTls::cleanupTestCase()
{
    // The server runs until it is killed; waiting for its end keeps the QProcess from being
    // destroyed while its process still runs.
    m_server.kill();
    m_server.waitForFinished(10000);
}

void tst_TerminalTls::authorityFromTheEnvironment_data()
{
    QTest::addColumn<bool>("named");
    QTest::newRow("named by SSL_CERT_FILE: saved") << true;
    QTest::newRow("not named: refused") << false;
}

void tst_TerminalTls::authorityFromTheEnvironment()
{
    QFETCH(bool, named);
    QTemporaryDir out;
    // This changes the test's own environment, so it has to come before Start. Unsetting also
    // removes a value the test itself was started with, which would spoil the refused row.
    if (named)
        qputenv("SSL_CERT_FILE", QFile::encodeName(m_site.filePath(u"ca.pem"_s)));
    else
        qunsetenv("SSL_CERT_FILE");
    const QString address = u"https://127.0.0.1:%1/page.html"_s.arg(m_port);
    // Straight to the server: the proxy the program is given never answers.
    const TerminalProgram::Finished run = TerminalProgram::WaitFor(
        m_program->Start({u"--save-to"_s, out.path(), u"--proxy"_s, QString(), address}, 9));
    qunsetenv("SSL_CERT_FILE");

    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    if (!named) {
        QCOMPARE(run.exitCode, 1);
        // A failure is reported in tab-separated fields, the first being "failed" and the second
        // the address as it was given.
        QVERIFY2(run.output.startsWith("failed\t" + address.toUtf8() + '\t'), run.output.constData());
        QVERIFY(QDir(out.path()).isEmpty());
        return;
    }
    QVERIFY2(run.exitCode == 0, (run.output + run.errorOutput).constData());
    QVERIFY(FileBytes(out.filePath(u"Over TLS.ogv"_s)) == FixtureServer::PatternBytes(0, ClipSize));
}

// The Q_OBJECT class is defined in a .cpp, so its moc output has to be included below.
QTEST_GUILESS_MAIN(tst_TerminalTls)
#include "tst_TerminalTls.moc"
