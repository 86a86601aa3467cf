/*
 * Runs DesktopNotifier and DownloadNotices against a private D-Bus daemon and checks what a
 * notification service receives from them. initTestCase starts the daemon and stores its address,
 * which the later tests use to connect. A test that expects calls registers a FakeNotifications
 * through ServiceOnBus on one connection and sends from another, so each call really crosses the
 * bus. Calls are handled while the QTRY macros run the event loop, so a test waits with them
 * before it reads the recorded list.
 */
#include "net/TransferResult.h"
#include "ui/DesktopNotifier.h"
#include "ui/DownloadNotices.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QVariantMap>

namespace {

constexpr int TimeoutMs = 30000;

// A session bus of the test's own, with no services but those the test registers.
const char *const BusConfig =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
    "<busconfig>\n"
    "  <type>session</type>\n"
    "  <listen>unix:dir=%1</listen>\n"
    "  <policy context=\"default\">\n"
    "    <allow send_destination=\"*\"/>\n"
    "    <allow receive_sender=\"*\"/>\n"
    "    <allow own=\"*\"/>\n"
    "  </policy>\n"
    "</busconfig>\n";

} // namespace

// The notification service, as a desktop's notification daemon offers it. It keeps the
// calls of the program under test only: a notice another test's connection sends late
// is not this test's.
class FakeNotifications : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // Keeps the connection's unique bus name, which the bus assigns on connecting, so the
    // program's connection must be open before this object is made.
    explicit FakeNotifications(const QDBusConnection &program)
        : m_program(program.baseService())
    {
    }

    // The arguments the tests look at. Notify leaves its other parameters unnamed and drops them.
    struct Call
    {
        QString application;
        QString icon;
        QString summary;
        QString body;
        QVariantMap hints;
    };
    QList<Call> calls;
    // Announces markup support by default. A test that wants a plain-text service removes the
    // entry before the object goes on the bus.
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("body-markup")};

public slots:
    QStringList GetCapabilities() const
    {
        return capabilities;
    }

    // Qt derives the D-Bus signature from these parameter types, so changing one, even an unnamed
    // one, stops callers' messages from matching this slot.
    uint Notify(const QString &application, uint, const QString &icon, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &hints, int)
    {
        // message() is valid only while a D-Bus call is being delivered, and its service() is the
        // sender's unique name. Calling this slot directly from C++ would give it nothing to
        // compare.
        if (message().service() == m_program)
            calls.append({application, icon, summary, body, hints});
        return uint(calls.size());
    }

private:
    QString m_program;
};

// The stand-in registered on the bus for the length of a test.
class ServiceOnBus final
{
public:
    // Holds no ownership of the notifications object, so declare that object first in a test; it
    // then outlives this one.
    ServiceOnBus(const QString &address, FakeNotifications &notifications)
        : m_connection(QDBusConnection::connectToBus(address, QStringLiteral("service")))
    {
        // The object is exported before the name is claimed, so whoever sees the name on the bus
        // also finds the object behind it.
        m_connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications,
                                    QDBusConnection::ExportAllSlots);
        m_connection.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    ~ServiceOnBus()
    {
        // connectToBus returns the existing connection when its name is already known, so
        // "service" stays open from test to test. Without this cleanup the name and object path
        // would still be taken when the next test or data row registers its own.
        m_connection.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        m_connection.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    }
    ServiceOnBus(const ServiceOnBus &) = delete;
    ServiceOnBus &operator=(const ServiceOnBus &) = delete;

private:
    QDBusConnection m_connection;
};

class tst_DesktopNotifications : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void notificationReachesTheService();
    void noServiceOrNoBusShowsNothing();
    void downloadEndsAwayFromTheProgram_data();
    void downloadEndsAwayFromTheProgram();
    void textFromTitlesAndServersShowsAsText_data();
    void textFromTitlesAndServersShowsAsText();

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
};

void tst_DesktopNotifications::initTestCase()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    // A skip in initTestCase skips all the tests of the class, since none can run without a bus.
    if (daemon.isEmpty())
        QSKIP("dbus-daemon is not installed (Debian package dbus-daemon)");
    QFile config(m_folder.filePath(QStringLiteral("bus.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // Puts the temporary folder in place of %1, so the daemon creates its socket there. Closing
    // the file afterwards flushes it before the daemon reads it.
    config.write(QString::fromLatin1(BusConfig).arg(m_folder.path()).toUtf8());
    config.close();
    // With --nofork the daemon stays the direct child of m_daemon, so cleanupTestCase can kill it.
    // It picks its own socket name, so the address has to be read from its standard output.
    m_daemon.start(daemon, {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                            QStringLiteral("--print-address=1")});
    QTRY_VERIFY_WITH_TIMEOUT(m_daemon.canReadLine(), TimeoutMs);
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    // The icon and the desktop-entry hint are later compared with this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.example.Test"));
}

void tst_DesktopNotifications::cleanupTestCase()
{
    // Also reached after a skip or a failed start, when there is no process to end.
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    m_daemon.kill();
    m_daemon.waitForFinished(TimeoutMs);
}

void tst_DesktopNotifications::notificationReachesTheService()
{
    const QDBusConnection program = QDBusConnection::connectToBus(m_address, QStringLiteral("program"));
    FakeNotifications notifications(program);
    const ServiceOnBus service(m_address, notifications);
    const DesktopNotifier notifier(program);

    notifier.Notify(QStringLiteral("Saved"), QStringLiteral("Some title.mp4"));

    QTRY_COMPARE_WITH_TIMEOUT(notifications.calls.size(), 1, TimeoutMs);
    // The reference stays valid because nothing below runs the event loop, so no further call can
    // be appended to the list.
    const FakeNotifications::Call &call = notifications.calls.first();
    QCOMPARE(call.application, QGuiApplication::applicationDisplayName());
    QCOMPARE(call.icon, QStringLiteral("com.example.Test"));
    QCOMPARE(call.summary, QStringLiteral("Saved"));
    QCOMPARE(call.body, QStringLiteral("Some title.mp4"));
    QCOMPARE(call.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("com.example.Test"));
}

void tst_DesktopNotifications::noServiceOrNoBusShowsNothing()
{
    // The bus is running but nobody owns the notification name: ServiceOnBus gives it up at the
    // end of each test. The test passes when both Notify calls return normally.
    const DesktopNotifier onEmptyBus(QDBusConnection::connectToBus(m_address, QStringLiteral("empty")));
    // No connection was ever opened under this name, so the constructor yields a disconnected one.
    // The check below confirms that premise.
    const DesktopNotifier withoutBus(QDBusConnection(QStringLiteral("none")));
    QVERIFY(!QDBusConnection(QStringLiteral("none")).isConnected());

    onEmptyBus.Notify(QStringLiteral("Saved"), QStringLiteral("Some title.mp4"));
    withoutBus.Notify(QStringLiteral("Saved"), QStringLiteral("Some title.mp4"));
}

void tst_DesktopNotifications::downloadEndsAwayFromTheProgram_data()
{
    QTest::addColumn<TransferResult>("result");
    QTest::addColumn<bool>("programActive");
    QTest::addColumn<QString>("summary"); // empty: no notice
    QTest::addColumn<QString>("body");
    QTest::addColumn<QByteArray>("recorded"); // a recording's length; empty for any other download

    const TransferResult saved{TransferResult::Outcome::Finished, {}};
    const TransferResult failed{TransferResult::Outcome::Failed, "HTTP 404 Not Found"};
    const TransferResult stopped{TransferResult::Outcome::Stopped, {}};
    QTest::newRow("saved") << saved << false << QStringLiteral("Download saved") << QStringLiteral("Clip.mp4") << QByteArray();
    QTest::newRow("failed") << failed << false << QStringLiteral("Download failed")
                            << QStringLiteral("Clip.mp4: HTTP 404 Not Found") << QByteArray();
    QTest::newRow("stopped by the user") << stopped << false << QString() << QString() << QByteArray();
    QTest::newRow("saved while the program is in front") << saved << true << QString() << QString() << QByteArray();
    QTest::newRow("failed while the program is in front") << failed << true << QString() << QString() << QByteArray();
    // The length is expected in the body exactly as passed, after a comma. In the failed recording
    // below it does not appear, and the text equals that of any failed download.
    QTest::newRow("recording saved") << saved << false << QStringLiteral("Recording ended") << QStringLiteral("Clip.mp4, 00:01:23")
                                     << QByteArray("00:01:23");
    QTest::newRow("recording failed") << failed << false << QStringLiteral("Download failed")
                                      << QStringLiteral("Clip.mp4: HTTP 404 Not Found") << QByteArray("00:00:05");
}

void tst_DesktopNotifications::downloadEndsAwayFromTheProgram()
{
    QFETCH(TransferResult, result);
    QFETCH(bool, programActive);
    QFETCH(QString, summary);
    QFETCH(QString, body);
    QFETCH(QByteArray, recorded);
    const QDBusConnection program = QDBusConnection::connectToBus(m_address, QStringLiteral("program"));
    FakeNotifications notifications(program);
    const ServiceOnBus service(m_address, notifications);
    const DesktopNotifier notifier(program);
    const DownloadNotices notices(notifier, [programActive] { return programActive; });

    // A row that expects no notice cannot wait for one, so an extra "end" notice marks the point
    // where waiting may stop.
    notices.Ended("Clip.mp4", result, recorded.toStdString());
    // Calls arrive in order: once this one is there, any notice before it is too.
    notifier.Notify(QStringLiteral("end"), QString());

    // The emptiness test comes first because last() must not be called on an empty list.
    QTRY_VERIFY_WITH_TIMEOUT(!notifications.calls.isEmpty() && notifications.calls.last().summary == QStringLiteral("end"),
                             TimeoutMs);
    QStringList shown;
    for (const FakeNotifications::Call &call : notifications.calls.mid(0, notifications.calls.size() - 1))
        shown.append(call.summary + QLatin1Char('|') + call.body);
    // Comparing whole lists also catches a duplicate notice. The "saved" row expects the single
    // entry "Download saved|Clip.mp4", the "stopped by the user" row an empty list.
    QCOMPARE(shown, summary.isEmpty() ? QStringList() : QStringList{summary + QLatin1Char('|') + body});
}

void tst_DesktopNotifications::textFromTitlesAndServersShowsAsText_data()
{
    QTest::addColumn<QByteArray>("fileName");
    QTest::addColumn<QByteArray>("reason"); // empty: saved
    QTest::addColumn<bool>("readsMarkup");
    QTest::addColumn<QString>("body");

    QTest::newRow("title with an ampersand")
        << QByteArray("Tom & Jerry.mp4") << QByteArray() << true << QStringLiteral("Tom &amp; Jerry.mp4");
    // The quotes stay as they are while the angle brackets become entities. QString::toHtmlEscaped
    // would turn the quotes into &quot; and so not match this body.
    QTest::newRow("link in a server's status text")
        << QByteArray("Clip.mp4") << QByteArray("HTTP 403 <a href=\"http://example.com/\">Log in</a>") << true
        << QStringLiteral("Clip.mp4: HTTP 403 &lt;a href=\"http://example.com/\"&gt;Log in&lt;/a&gt;");
    // Name and reason both need escaping here: the ampersand comes from the name, the tag from the
    // reason.
    QTest::newRow("local image in a playlist's text")
        << QByteArray("Stream & more.mp4") << QByteArray("Bad playlist line <img src=file:///etc/passwd>") << true
        << QStringLiteral("Stream &amp; more.mp4: Bad playlist line &lt;img src=file:///etc/passwd&gt;");
    // The ampersand of an existing entity is escaped again, so "&amp;" becomes "&amp;amp;" and the
    // reader sees "&amp;" as the server wrote it.
    QTest::newRow("entity written out stays written out")
        << QByteArray("Clip.mp4") << QByteArray("Not &amp; found") << true
        << QStringLiteral("Clip.mp4: Not &amp;amp; found");
    // Without body-markup the service would show entities literally, so the text must arrive
    // unescaped.
    QTest::newRow("service that reads no markup")
        << QByteArray("Tom & Jerry.mp4") << QByteArray("<b>Gone</b>") << false
        << QStringLiteral("Tom & Jerry.mp4: <b>Gone</b>");
}

// The body as the service shows it reads exactly as the name and reason do.
void tst_DesktopNotifications::textFromTitlesAndServersShowsAsText()
{
    QFETCH(QByteArray, fileName);
    QFETCH(QByteArray, reason);
    QFETCH(bool, readsMarkup);
    QFETCH(QString, body);
    const QDBusConnection program = QDBusConnection::connectToBus(m_address, QStringLiteral("program"));
    FakeNotifications notifications(program);
    // Done before the service is registered, so no query can see the default list.
    if (!readsMarkup)
        notifications.capabilities.removeAll(QStringLiteral("body-markup"));
    const ServiceOnBus service(m_address, notifications);
    const DesktopNotifier notifier(program);
    const DownloadNotices notices(notifier, [] { return false; });
    // An empty reason stands for a saved download, any other for a failed one carrying that
    // reason.
    const TransferResult result{reason.isEmpty() ? TransferResult::Outcome::Finished : TransferResult::Outcome::Failed,
                                reason.toStdString()};

    notices.Ended(fileName.toStdString(), result);

    QTRY_COMPARE_WITH_TIMEOUT(notifications.calls.size(), 1, TimeoutMs);
    QCOMPARE(notifications.calls.first().body, body);
    // Rebuilds the readable text from the raw inputs, apart from the body column, so a wrongly
    // written expected body is caught as well.
    QString text = QString::fromUtf8(fileName);
    if (!reason.isEmpty())
        text += QStringLiteral(": ") + QString::fromUtf8(reason);
    QTextDocument shown;
    // Parsing the markup turns "Tom &amp; Jerry.mp4" back into "Tom & Jerry.mp4". A tag left
    // unescaped would be taken as markup and vanish from the plain text, failing the comparison.
    if (readsMarkup)
        shown.setHtml(body);
    else
        shown.setPlainText(body);
    QCOMPARE(shown.toPlainText(), text);
}

// Supplies main() with the application object that the event loop and QTextDocument need. The moc
// output is included below because the Q_OBJECT classes are defined in this source file and not in
// a header.
QTEST_MAIN(tst_DesktopNotifications)
#include "tst_DesktopNotifications.moc"
