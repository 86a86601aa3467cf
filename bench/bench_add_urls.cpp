// Add URLs with auto copy on: one copy of 100,000 lines (half of them repeated), then a
// further copy of one line into the full list. Each copy runs the duplicate pass over the
// whole list and fills the list anew.
// Goal: each copy under 1 s.

#include "BenchSupport.h"
#include "support/ScriptedPrompts.h"
#include "ui/TfrmAddUrl.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QPlainTextEdit>

#include <cstdio>

namespace {

constexpr int Lines = 100000;

struct CopyTime
{
    double wall = 0;
    double cpu = 0; // of this thread, the fair figure on a busy machine
};

// How long one clipboard change took to land in the dialog.
CopyTime TimedCopy(const QString &text)
{
    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = ThreadCpuSeconds();
    QGuiApplication::clipboard()->setText(text);
    return {double(clock.nsecsElapsed()) / 1e9, ThreadCpuSeconds() - cpuBefore};
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ScriptedPrompts prompts;
    bool autoCopy = true;
    TfrmAddUrl dialog(nullptr, autoCopy, prompts);
    dialog.show();

    QStringList copied;
    for (int i = 0; i < Lines; ++i)
        copied.append(QStringLiteral("http://www.youtube.com/watch?v=%1").arg(i % (Lines / 2)));
    const CopyTime first = TimedCopy(copied.join(QLatin1Char('\n')));
    const qsizetype kept = dialog.Lines().size();
    const CopyTime later = TimedCopy(QStringLiteral("http://www.youtube.com/watch?v=later"));

    std::printf("Add URLs, auto copy on, %d lines copied at once\n", Lines);
    std::printf("  first copy   : %.3f s wall, %.3f s CPU (goal < 1 s), %lld lines kept\n", first.wall, first.cpu,
                kept);
    std::printf("  later copy   : %.3f s wall, %.3f s CPU (goal < 1 s), %lld lines kept\n", later.wall, later.cpu,
                dialog.Lines().size());
    return kept == Lines / 2 && dialog.Lines().size() == Lines / 2 + 1 ? 0 : 1;
}
