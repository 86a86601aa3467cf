#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The user's own registration of the browser extension's host, for a build or a portable
// copy (the package registers it for every user): a launcher that starts this program as
// the host, and a manifest naming it, which allows the project's extension alone, where
// Chromium, Google Chrome and Firefox look for one.
class BrowserHosts final
{
public:
    // configHome: $XDG_CONFIG_HOME (Chromium's and Chrome's folders); dataHome:
    // $XDG_DATA_HOME (the launcher); home: the home folder (Firefox's folder).
    BrowserHosts(QString home, QString configHome, QString dataHome);
    static BrowserHosts ForUser();

    QString LauncherPath() const;
    QStringList ManifestPaths() const;

    // Writes the launcher, starting program, and the manifests; the reason when a file
    // could not be written. written gets each path written.
    std::optional<QString> Install(const QString &program, QStringList &written) const;
    // Removes what Install writes; the paths removed.
    QStringList Uninstall() const;

private:
    QString m_home;
    QString m_configHome;
    QString m_dataHome;
};

// --install-browser-hosts and --uninstall-browser-hosts: the paths on standard output.
int RunBrowserHostsCommand(int argc, char *argv[], bool install);
