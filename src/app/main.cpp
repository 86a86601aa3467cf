#include "app/NoCookies.h"
#include "app/QuillmarkApplication.h"
#include "app/SingleInstance.h"
#include "core/Settings.h"
#include "ui/LocalText.h"
#include "ui/TfrmMain.h"
#include "ui/WidgetPromptService.h"

#include <QDir>

int main(int argc, char *argv[])
{
    WidgetPromptService prompts;
    QuillmarkApplication app(argc, argv, prompts);

    SingleInstance instance(SingleInstance::DefaultServerName());
    if (!instance.Claim())
        return 0;

    const QString programFolder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    Settings settings(ToBytes(programFolder + QStringLiteral("settings.ini")), ToBytes(programFolder));

    // The HTTP engine belongs here; its cookie store will answer the visitor-cookie capture.
    NoCookies cookies;

    TfrmMain window(settings, prompts, cookies);
    QObject::connect(&instance, &SingleInstance::showRequested, &window, &TfrmMain::ShowInstance);
    window.show();
    return QApplication::exec();
}
