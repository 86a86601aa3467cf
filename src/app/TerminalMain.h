#pragma once

#include <QString>

struct CommandLine;

// The program without a window (--save-to): a core application, no display, no
// hand-over to a running copy. Returns the exit status. installedFolder as for
// ProgramFolders::Choose.
int RunInTerminal(int &argc, char **argv, const CommandLine &commandLine, const QString &installedFolder);
