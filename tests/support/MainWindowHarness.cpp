/*
 * Joins a download session to the fixture server and builds the main window over it on demand. The
 * ini text is written in the constructor, before a window can exist, and Window() makes the window
 * once and returns the same one afterwards.
 */
#include "support/MainWindowHarness.h"

#include "net/LocalText.h"
#include "ui/TfrmMain.h"

#include <QDir>
#include <QFile>

namespace {

QString WithSlash(const QString &path)
{
    return path + QLatin1Char('/');
}

} // namespace

MainWindowHarness::MainWindowHarness(const QByteArray &iniText)
    : m_settings(ToBytes(m_folder.filePath(QStringLiteral("settings.ini"))), ToBytes(WithSlash(m_folder.path())))
{
    engine.SetProxySource(server.proxySource());
    session.SetRetryUnit(std::chrono::milliseconds(5)); // a retry's wait is not what tests measure
    // With no text the file is not created, so the settings start without one.
    if (iniText.isEmpty())
        return;
    QFile file(IniPath());
    if (file.open(QIODevice::WriteOnly))
        file.write(iniText);
}

MainWindowHarness::~MainWindowHarness()
{
    // The window was given m_settings, prompts and session, so it goes while they still exist.
    m_window.reset();
}

QString MainWindowHarness::Folder() const
{
    return WithSlash(m_folder.path());
}

QString MainWindowHarness::IniPath() const
{
    return m_folder.filePath(QStringLiteral("settings.ini"));
}

SettingsValues MainWindowHarness::Saved() const
{
    return m_settings.Load();
}

TfrmMain &MainWindowHarness::Window()
{
    if (!m_window) {
        m_window = std::make_unique<TfrmMain>(m_settings, prompts, session);
        sessionPrompts.SetOwner(m_window.get());
        m_window->show();
    }
    return *m_window;
}
