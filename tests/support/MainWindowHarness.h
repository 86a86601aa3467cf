#pragma once

#include "core/Settings.h"
#include "net/DownloadSession.h"
#include "net/HttpEngine.h"
#include "support/FixtureServer.h"
#include "support/FixedCookies.h"
#include "support/ScriptedPrompts.h"
#include "ui/WindowSessionPrompts.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class TfrmMain;

// A main window, and the download session it shows, over a settings.ini in a temporary
// folder, with scripted prompts and a fixed cookie answer. Every HTTP request of the program goes to the fixture server,
// which is the engine's proxy, so the video sites' hosts are served locally.
class MainWindowHarness final
{
public:
    // iniText, when given, is written to settings.ini first.
    explicit MainWindowHarness(const QByteArray &iniText = {});
    ~MainWindowHarness();

    // The temporary folder with a trailing '/': the default output folder.
    QString Folder() const;
    QString IniPath() const;
    // What settings.ini holds now.
    SettingsValues Saved() const;

    // Created on first use, then shown.
    TfrmMain &Window();

    FixtureServer server;
    ScriptedPrompts prompts;
    FixedCookies cookies;
    HttpEngine engine{std::string()}; // cookies in memory only
    WindowSessionPrompts sessionPrompts{prompts};
    DownloadSession session{engine, sessionPrompts, cookies};

private:
    QTemporaryDir m_folder;
    Settings m_settings;
    std::unique_ptr<TfrmMain> m_window;
};
