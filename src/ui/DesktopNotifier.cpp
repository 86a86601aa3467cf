#include "ui/DesktopNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QGuiApplication>
#include <QStringList>
#include <QVariantMap>

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
constexpr int ServerDefaultTimeout = -1;

} // namespace

DesktopNotifier::DesktopNotifier(QDBusConnection bus)
    : m_bus(std::move(bus))
{
}

void DesktopNotifier::Notify(const QString &summary, const QString &body) const
{
    if (!m_bus.isConnected())
        return;
    const QString desktopEntry = QGuiApplication::desktopFileName();
    QDBusMessage message = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    message << QGuiApplication::applicationDisplayName() << 0u << desktopEntry << summary << body << QStringList()
            << QVariantMap{{QStringLiteral("desktop-entry"), desktopEntry}} << ServerDefaultTimeout;
    // The answer (the notification's id, or an error when no service is there) is not needed.
    message.setAutoStartService(true);
    m_bus.asyncCall(message);
}
