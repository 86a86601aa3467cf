#pragma once

#include <QDBusConnection>
#include <QString>

// Desktop notifications as freedesktop.org describes them, sent over the session bus
// without waiting for an answer. The body is plain text: it is escaped for the services
// that read it as markup. With no bus, or no notification service on it, nothing is shown
// and nothing fails.
class DesktopNotifier final
{
public:
    explicit DesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus());

    void Notify(const QString &summary, const QString &body) const;

private:
    QDBusConnection m_bus;
};
