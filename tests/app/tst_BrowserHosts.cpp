/*
 * Runs a copy of the program with its install and uninstall options in a temporary home and checks
 * the files that result. The first step installs once and keeps the printed paths in m_written,
 * against which the later cases check. The manifests are read as JSON, the launcher is started and
 * sent one framed message, and the uninstall case expects the same paths printed again and gone
 * from the disk. The home is passed on through environment variables, from which the expected
 * paths are also built.
 */
#include "core/NativeMessageFrames.h"
#include "support/ProgramCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The same origin is passed to the launcher in theLauncherStartsTheHost. Chromium identifies an
// extension by such an origin, Firefox by the add-on's ID, so the two lists differ in form.
const QJsonArray ChromiumOrigins{QStringLiteral("chrome-extension://gdibfjpcanhjnlkjmidlehaplbnmbkig/")};
const QJsonArray FirefoxExtensions{QStringLiteral("quillmark@tarselsoftware.com")};

} // namespace

// --install-browser-hosts and --uninstall-browser-hosts, run as a user would, into a home
// of the test's own; the launcher written is started as the browsers start it.
class tst_BrowserHosts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void manifestsNameTheLauncherAndTheExtensionOnly_data();
    void manifestsNameTheLauncherAndTheExtensionOnly();
    void theLauncherStartsTheHost();
    void uninstallRemovesEverythingInstallWrote();

private:
    // Runs the program copy with the arguments in the test home; its standard output.
    QByteArray Run(const QStringList &arguments, const QByteArray &input = {});
    QString Launcher() const;

    std::unique_ptr<ProgramCopy> m_program;
    QTemporaryDir m_home;
    QStringList m_written;
};

void tst_BrowserHosts::initTestCase()
{
    m_program = std::make_unique<ProgramCopy>(QStringLiteral(QUILLMARK_EXECUTABLE));
    QVERIFY(m_program->Copied());
    QVERIFY(m_home.isValid());
    // Into a folder whose name the shell would read otherwise.
    const QString odd = QStringLiteral("it's a $HOME");
    QVERIFY(QDir(m_home.path()).mkpath(odd));
    const QString home = m_home.filePath(odd);
    // Set before the first Run, and read again by Launcher() and the manifest table, so the
    // expected paths follow the same folders.
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
    // One path per line; the empty part after the last newline is dropped. A failed Run gives an
    // empty list, which the later cases then report.
    m_written = QString::fromUtf8(Run({QStringLiteral("--install-browser-hosts")})).split(QLatin1Char('\n'),
                                                                                        Qt::SkipEmptyParts);
}

QString tst_BrowserHosts::Launcher() const
{
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/quillmark/quillmark-browser-host");
}

// A start that fails, a timeout and a nonzero exit code all give an empty result, so a caller
// cannot tell them from a run that printed nothing.
QByteArray tst_BrowserHosts::Run(const QStringList &arguments, const QByteArray &input)
{
    QProcess &process = m_program->NewProcess(arguments);
    process.start();
    if (!process.waitForStarted(ProgramCopy::ProcessTimeoutMs))
        return {};
    process.write(input);
    // Ends the program's standard input, so that a read there meets the end instead of waiting.
    process.closeWriteChannel();
    if (!process.waitForFinished(ProgramCopy::ProcessTimeoutMs) || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// QTest calls this after initTestCase, so the variables already point into the test home.
void tst_BrowserHosts::manifestsNameTheLauncherAndTheExtensionOnly_data()
{
    QTest::addColumn<QString>("manifest");
    QTest::addColumn<QString>("allowedKey");
    QTest::addColumn<QJsonArray>("allowed");

    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString name = QStringLiteral("/com.tarselsoftware.quillmark.json");
    QTest::newRow("chromium") << config + QStringLiteral("/chromium/NativeMessagingHosts") + name
                              << QStringLiteral("allowed_origins") << ChromiumOrigins;
    QTest::newRow("google-chrome") << config + QStringLiteral("/google-chrome/NativeMessagingHosts") + name
                                   << QStringLiteral("allowed_origins") << ChromiumOrigins;
    QTest::newRow("firefox") << qEnvironmentVariable("HOME") + QStringLiteral("/.mozilla/native-messaging-hosts") + name
                             << QStringLiteral("allowed_extensions") << FirefoxExtensions;
}

void tst_BrowserHosts::manifestsNameTheLauncherAndTheExtensionOnly()
{
    QFETCH(QString, manifest);
    QFETCH(QString, allowedKey);
    QFETCH(QJsonArray, allowed);

    QVERIFY(m_written.contains(manifest));
    QFile file(manifest);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    QCOMPARE(object.value(QStringLiteral("name")).toString(), QStringLiteral("com.tarselsoftware.quillmark"));
    QCOMPARE(object.value(QStringLiteral("type")).toString(), QStringLiteral("stdio"));
    QCOMPARE(object.value(QStringLiteral("path")).toString(), Launcher());
    QCOMPARE(object.value(allowedKey).toArray(), allowed);
    // The four keys compared above and one more: a manifest that also carried the other browser's
    // allow list would fail here.
    QCOMPARE(object.keys().size(), 5);
}

void tst_BrowserHosts::theLauncherStartsTheHost()
{
    QVERIFY(m_written.contains(Launcher()));
    QVERIFY(QFileInfo(Launcher()).isExecutable());
    QProcess launcher;
    launcher.start(Launcher(), {QStringLiteral("chrome-extension://gdibfjpcanhjnlkjmidlehaplbnmbkig/")});
    QVERIFY(launcher.waitForStarted(ProgramCopy::ProcessTimeoutMs));
    launcher.write(QByteArray::fromStdString(NativeMessageFrames::Encode("{\"kind\":\"ping\"}")));
    // The end of input is how a host sees the browser disconnect; the launcher is then expected to
    // exit by itself with 0.
    launcher.closeWriteChannel();
    QVERIFY(launcher.waitForFinished(ProgramCopy::ProcessTimeoutMs));
    QCOMPARE(launcher.exitCode(), 0);
    // The whole output is compared, so a stray line printed by the launcher would fail as well as
    // a wrong reply.
    QCOMPARE(launcher.readAllStandardOutput(),
             QByteArray::fromStdString(NativeMessageFrames::Encode("{\"ok\":true}")));
}

void tst_BrowserHosts::uninstallRemovesEverythingInstallWrote()
{
    // Three manifests and the launcher.
    QCOMPARE(m_written.size(), 4);
    const QStringList removed =
        QString::fromUtf8(Run({QStringLiteral("--uninstall-browser-hosts")})).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Compared as sets, because the order of removal may differ from the order of writing.
    QCOMPARE(QSet<QString>(removed.begin(), removed.end()), QSet<QString>(m_written.begin(), m_written.end()));
    for (const QString &path : m_written)
        QVERIFY2(!QFile::exists(path), qPrintable(path));
    // Written again for the next run of the cases.
    Run({QStringLiteral("--install-browser-hosts")});
}

QTEST_MAIN(tst_BrowserHosts)
#include "tst_BrowserHosts.moc"
