/*
 * Registers this program with the user's browsers as a native messaging host, and takes that
 * registration away again. Install fills a launcher template from the Qt resources with the
 * program's path, then writes one manifest for each browser that points to the launcher. Uninstall
 * takes its paths from the same two functions, so it finds the files only when the object holds
 * the same folders as at installation. RunBrowserHostsCommand is the way in from the command line
 * and reports through the printed paths and the exit status.
 */
#include "app/BrowserHosts.h"

#include "net/LocalText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstdio>

namespace {

// Browsers on Linux find a host by its name with ".json" added, so this has to match the "name" in
// both templates.
const QString ManifestName = QStringLiteral("com.tarselsoftware.quillmark.json");
const QString ChromiumTemplate = QStringLiteral(":/browser/chromium-host.json.in");
const QString FirefoxTemplate = QStringLiteral(":/browser/firefox-host.json.in");
const QString LauncherTemplate = QStringLiteral(":/browser/quillmark-browser-host.in");

QByteArray Resource(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The text as one word of the shell, whatever it holds.
QByteArray ShellWord(const QString &text)
{
    QByteArray word = QFile::encodeName(text);
    // Between single quotes the shell takes every character as it is except the quote itself. Each
    // quote therefore closes the word, adds an escaped quote and opens it again: /opt/it's/q
    // becomes '/opt/it'\''s/q'.
    word.replace('\'', "'\\''");
    return '\'' + word + '\'';
}

// The path is set as a JSON value, not pasted into the text, so quotes and backslashes in it are
// escaped. It replaces a "path" the template may already have.
QByteArray Manifest(const QString &templatePath, const QString &launcher)
{
    QJsonObject manifest = QJsonDocument::fromJson(Resource(templatePath)).object();
    manifest.insert(QStringLiteral("path"), launcher);
    return QJsonDocument(manifest).toJson(QJsonDocument::Indented);
}

// Returns the reason for a failure, or nothing on success. Missing parent folders are made first,
// as a browser that was never started may not have them.
std::optional<QString> Write(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("Cannot create the folder of ") + path;
    QSaveFile file(path);
    // QSaveFile puts the file in place only at commit, so an earlier one stays whole if a step
    // before fails. The permissions are set before that, so the launcher never stands under its
    // name without the right to run.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.setPermissions(permissions)
        || !file.commit())
        return QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + file.errorString();
    return std::nullopt;
}

void PrintLines(std::FILE *stream, const QStringList &lines)
{
    for (const QString &line : lines)
        std::fprintf(stream, "%s\n", ToBytes(line).c_str());
}

} // namespace

BrowserHosts::BrowserHosts(QString home, QString configHome, QString dataHome)
    : m_home(std::move(home)),
      m_configHome(std::move(configHome)),
      m_dataHome(std::move(dataHome))
{
}

BrowserHosts BrowserHosts::ForUser()
{
    return {QDir::homePath(), QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)};
}

QString BrowserHosts::LauncherPath() const
{
    return m_dataHome + QStringLiteral("/quillmark/quillmark-browser-host");
}

// The order matters: Install takes the last entry for Firefox's and gives the others the Chromium
// template.
QStringList BrowserHosts::ManifestPaths() const
{
    return {m_configHome + QStringLiteral("/chromium/NativeMessagingHosts/") + ManifestName,
            m_configHome + QStringLiteral("/google-chrome/NativeMessagingHosts/") + ManifestName,
            m_home + QStringLiteral("/.mozilla/native-messaging-hosts/") + ManifestName};
}

// Writes the launcher first, so no new manifest is put in place after the launcher failed. It
// stops at the first failure and leaves the files written so far, which are then listed in
// written.
std::optional<QString> BrowserHosts::Install(const QString &program, QStringList &written) const
{
    // The placeholder becomes a word already in quotes, so the template must not put quotes around
    // it.
    const QByteArray launcher = Resource(LauncherTemplate).replace("@QUILLMARK_PROGRAM@", ShellWord(program));
    constexpr QFileDevice::Permissions Executable =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    constexpr QFileDevice::Permissions Readable =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (const std::optional<QString> failure = Write(LauncherPath(), launcher, Executable))
        return failure;
    written.append(LauncherPath());
    const QStringList manifests = ManifestPaths();
    for (qsizetype index = 0; index < manifests.size(); ++index) {
        // With three paths this is index 2. Firefox needs its own template, as it lists the
        // allowed extensions under another key than Chromium.
        const bool firefox = index == manifests.size() - 1;
        const QByteArray manifest = Manifest(firefox ? FirefoxTemplate : ChromiumTemplate, LauncherPath());
        if (const std::optional<QString> failure = Write(manifests[index], manifest, Readable))
            return failure;
        written.append(manifests[index]);
    }
    return std::nullopt;
}

// Only files that were really removed are listed, so a second call returns an empty list. The
// folders stay.
QStringList BrowserHosts::Uninstall() const
{
    QStringList paths = ManifestPaths();
    paths.append(LauncherPath());
    QStringList removed;
    for (const QString &path : paths) {
        if (QFile::remove(path))
            removed.append(path);
    }
    return removed;
}

// The application object comes first because applicationFilePath relies on it. After a failed
// installation the paths already written are still printed, before the reason goes to standard
// error.
int RunBrowserHostsCommand(int argc, char *argv[], bool install)
{
    const QCoreApplication application(argc, argv);
    const BrowserHosts hosts = BrowserHosts::ForUser();
    if (!install) {
        PrintLines(stdout, hosts.Uninstall());
        return 0;
    }
    QStringList written;
    const std::optional<QString> failure = hosts.Install(QCoreApplication::applicationFilePath(), written);
    PrintLines(stdout, written);
    if (failure) {
        PrintLines(stderr, {QStringLiteral("quillmark: ") + *failure});
        return 1;
    }
    return 0;
}
