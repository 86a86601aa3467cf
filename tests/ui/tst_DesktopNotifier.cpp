/*
 * Starts a private dbus-daemon and checks DesktopNotifier against it, once with a fake
 * notification service on the bus and once with none. initTestCase writes the daemon's
 * configuration, starts it and keeps the address it prints; the tests open their own named
 * connections to that address. The fake keeps a record of what arrives, and the first test
 * compares it with what was sent. cleanupTestCase ends the daemon.
 */
#include "ui/DesktopNotifier.h"

#include <QDBusConnection>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantMap>

namespace {

// An upper bound in milliseconds: the waits return as soon as their condition holds, so a passing
// run does not take this long.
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

// The notification service, as a desktop's notification daemon offers it.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call
    {
        QString application;
        QString icon;
        QString summary;
        QString body;
        QVariantMap hints;
    };
    QList<Call> calls;

public slots:
    // ExportAllSlots offers the slot on the bus under its C++ name, so name and parameter types
    // must keep matching the D-Bus signature susssasa{sv}i. A changed type would leave the
    // caller's message without a method.
    uint Notify(const QString &application, uint, const QString &icon, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &hints, int)
    {
        calls.append({application, icon, summary, body, hints});
        return uint(calls.size());
    }
};

class tst_DesktopNotifier : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void notificationReachesTheService();
    void noServiceOrNoBusShowsNothing();

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
};

void tst_DesktopNotifier::initTestCase()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        QSKIP("dbus-daemon is not installed (Debian package dbus-daemon)");
    QFile config(m_folder.filePath(QStringLiteral("bus.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // The %1 in the configuration becomes the temporary folder, so the daemon's socket is created
    // there.
    config.write(QString::fromLatin1(BusConfig).arg(m_folder.path()).toUtf8());
    // Closing writes out the buffered text before the daemon reads the file.
    config.close();
    // With --nofork the daemon stays this QProcess's own child, so kill reaches it;
    // --print-address=1 sends the bus address to standard output, which is read below.
    m_daemon.start(daemon, {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                            QStringLiteral("--print-address=1")});
    QTRY_VERIFY_WITH_TIMEOUT(m_daemon.canReadLine(), TimeoutMs);
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    QGuiApplication::setDesktopFileName(QStringLiteral("com.example.Test"));
}

void tst_DesktopNotifier::cleanupTestCase()
{
    // The daemon was never started when initTestCase skipped.
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    m_daemon.kill();
    m_daemon.waitForFinished(TimeoutMs);
}

void tst_DesktopNotifier::notificationReachesTheService()
{
    QDBusConnection service = QDBusConnection::connectToBus(m_address, QStringLiteral("service"));
    FakeNotifications notifications;
    QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications,
                                   QDBusConnection::ExportAllSlots));
    QVERIFY(service.registerService(QStringLiteral("org.freedesktop.Notifications")));
    // A second connection name gives a second connection, so the call travels through the daemon.
    const DesktopNotifier notifier(QDBusConnection::connectToBus(m_address, QStringLiteral("program")));

    notifier.Notify(QStringLiteral("Saved"), QStringLiteral("Some title.mp4"));

    // The wait also runs the event loop, which the fake's slot needs in order to be called.
    QTRY_COMPARE_WITH_TIMEOUT(notifications.calls.size(), 1, TimeoutMs);
    const FakeNotifications::Call &call = notifications.calls.first();
    QCOMPARE(call.application, QGuiApplication::applicationDisplayName());
    QCOMPARE(call.icon, QStringLiteral("com.example.Test"));
    QCOMPARE(call.summary, QStringLiteral("Saved"));
    QCOMPARE(call.body, QStringLiteral("Some title.mp4"));
    QCOMPARE(call.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("com.example.Test"));
    // Gives the name up so that the next test finds a bus without a notification service.
    service.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    QDBusConnection::disconnectFromBus(QStringLiteral("service"));
}

void tst_DesktopNotifier::noServiceOrNoBusShowsNothing()
{
    const DesktopNotifier onEmptyBus(QDBusConnection::connectToBus(m_address, QStringLiteral("empty")));
    const DesktopNotifier withoutBus(QDBusConnection(QStringLiteral("none")));
    // A QDBusConnection made from a name that was never connected is disconnected; this confirms
    // that the second notifier has no bus.
    QVERIFY(!QDBusConnection(QStringLiteral("none")).isConnected());

    // Nothing is left to compare: the test passes when both calls return.
    onEmptyBus.Notify(QStringLiteral("Saved"), QStringLiteral("Some title.mp4"));
    withoutBus.Notify(QStringLiteral("Saved"), QStringLiteral("Some title.mp4"));
}

QTEST_MAIN(tst_DesktopNotifier)
#include "tst_DesktopNotifier.moc"
