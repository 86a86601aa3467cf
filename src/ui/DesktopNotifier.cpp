#include "ui/DesktopNotifier.h"

#include "core/NotificationMarkup.h"
#include "net/LocalText.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QStringList>
#include <QVariantMap>

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
const QString BodyMarkup = QStringLiteral("body-markup");
constexpr int ServerDefaultTimeout = -1;

QDBusMessage Call(const QString &method)
{
    QDBusMessage message = QDBusMessage::createMethodCall(Service, Path, Interface, method);
    message.setAutoStartService(true);
    return message;
}

// A service that reads no markup shows the body as it comes, entities and all; one that
// does not say gets it escaped, so markup from a server never acts as markup.
QString BodyFor(const QDBusPendingReply<QStringList> &capabilities, const QString &body)
{
    if (capabilities.isValid() && !capabilities.value().contains(BodyMarkup))
        return body;
    return ToWidgetText(EscapeNotificationMarkup(ToBytes(body)));
}

} // namespace

DesktopNotifier::DesktopNotifier(QDBusConnection bus)
    : m_bus(std::move(bus))
{
}

void DesktopNotifier::Notify(const QString &summary, const QString &body) const
{
    if (!m_bus.isConnected())
        return;
    // Asked each time, as the service may change while the program runs.
    auto *capabilities = new QDBusPendingCallWatcher(m_bus.asyncCall(Call(QStringLiteral("GetCapabilities"))));
    QObject::connect(capabilities, &QDBusPendingCallWatcher::finished, capabilities,
                     [bus = m_bus, summary, body](QDBusPendingCallWatcher *answer) {
                         answer->deleteLater();
                         const QString desktopEntry = QGuiApplication::desktopFileName();
                         QDBusMessage message = Call(QStringLiteral("Notify"));
                         message << QGuiApplication::applicationDisplayName() << 0u << desktopEntry << summary
                                 << BodyFor(QDBusPendingReply<QStringList>(*answer), body) << QStringList()
                                 << QVariantMap{{QStringLiteral("desktop-entry"), desktopEntry}}
                                 << ServerDefaultTimeout;
                         // The answer (the notification's id, or an error when no service
                         // is there) is not needed.
                         bus.asyncCall(message);
                     });
}
