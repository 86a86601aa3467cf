#include "app/QuillmarkApplication.h"
#include "app/SingleInstance.h"
#include "core/Settings.h"
#include "net/CurlLibrary.h"
#include "net/HttpEngine.h"
#include "ui/LocalText.h"
#include "ui/TfrmMain.h"
#include "ui/WidgetPromptService.h"

#include <QDir>
#include <QStandardPaths>

int main(int argc, char *argv[])
{
    const CurlLibrary curl; // first: before anything starts a thread
    WidgetPromptService prompts;
    QuillmarkApplication app(argc, argv, prompts);

    SingleInstance instance(SingleInstance::DefaultServerName());
    if (!instance.Claim())
        return 0;

    const QString programFolder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    Settings settings(ToBytes(programFolder + QStringLiteral("settings.ini")), ToBytes(programFolder));

    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    HttpEngine engine(ToBytes(QDir(dataFolder).filePath(QStringLiteral("cookies.txt"))));

    TfrmMain window(settings, prompts, engine, engine.Cookies());
    QObject::connect(&instance, &SingleInstance::showRequested, &window, &TfrmMain::ShowInstance);
    window.show();
    return QApplication::exec();
}
