#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

class QLocalSocket;

// One running instance per user. The first start listens on a local socket named after
// the instance class; a later start asks it to show itself and ends.
class SingleInstance final : public QObject
{
    Q_OBJECT

public:
    // The socket name of the current user's running instance.
    static QString DefaultServerName();

    explicit SingleInstance(QString serverName, QObject *parent = nullptr);

    // True when this process is now the running instance; false when a running instance
    // acknowledged the show request. A name left behind by an instance that no longer
    // answers is taken over.
    bool Claim();

signals:
    void showRequested();

private:
    bool AskRunningInstanceToShow();
    void Listen();
    void Accept();
    void Answer(QLocalSocket *socket);

    QString m_serverName;
    QLocalServer m_server;
};
