#pragma once

#include <QString>
#include <QStringList>

// quillmark [ADDRESS...], --help, --version. Read before the application object exists,
// so help and version need no display. The toolkit's own options (-platform, -style,
// -session, ...) are let through for it to read.
struct CommandLine
{
    enum class Action {
        Run,         // start, or hand the addresses to the running instance
        ShowHelp,    // usage on standard output, exit 0
        ShowVersion, // version on standard output, exit 0
        Refuse,      // error and usage on standard error, exit 2
    };

    static CommandLine Parse(const QStringList &arguments);
    static QString Usage();
    static QString Version();

    Action action = Action::Run;
    QStringList addresses;
    QString error;
};
