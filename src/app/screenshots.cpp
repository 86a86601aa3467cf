// Renders every window of the program, and the main window in each of its states, to PNG
// files on the offscreen platform: quillmark_screenshots <output folder>.

#include "app/QuillmarkApplication.h"
#include "core/Settings.h"
#include "net/DownloadSession.h"
#include "net/HttpEngine.h"
#include "net/LocalText.h"
#include "ui/TfrmAbout.h"
#include "ui/TfrmAddUrl.h"
#include "ui/TPercentProgressBar.h"
#include "ui/TfrmDownload.h"
#include "ui/TfrmLogin.h"
#include "ui/TVezShiftImage.h"
#include "ui/TfrmMain.h"
#include "ui/WidgetPromptService.h"
#include "ui/WindowSessionPrompts.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextStream>
#include <QToolButton>

#include <cstdio>

namespace {

// A picture that cannot be written is told on stderr and the run goes on to the next; the exit
// status does not show it.
void Save(const QPixmap &picture, const QDir &folder, const QString &name)
{
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    if (!picture.save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

void SaveWindow(QWidget &window, const QDir &folder, const QString &name)
{
    window.show();
    // The show and layout events must be handled before the grab, or the picture could miss sizes
    // and contents that are set while the window appears.
    QCoreApplication::processEvents();
    Save(window.grab(), folder, name);
    window.hide();
}

// The main window with its open pop-up menu and quality submenu drawn over it, on a
// canvas large enough for all three.
QPixmap WindowWithMenus(TfrmMain &window)
{
    // popup returns at once, unlike exec, so both menus can stand open while the pictures are
    // taken.
    window.suiPopupMenu1->popup(window.VezShiftImage1->mapToGlobal(QPoint(16, 16)));
    window.suiPopupMenu1->setActiveAction(window.miQuality->menuAction());
    // The item's rectangle is in the menu's own coordinates; its top right corner, mapped to the
    // screen, is where the submenu opens, beside its item.
    const QRect qualityItem = window.suiPopupMenu1->actionGeometry(window.miQuality->menuAction());
    window.miQuality->popup(window.suiPopupMenu1->mapToGlobal(qualityItem.topRight()));
    QCoreApplication::processEvents();

    const QRect windowPlace(window.mapToGlobal(QPoint(0, 0)), window.size());
    // All three rectangles are in screen coordinates, so their union holds them all. A window at
    // (100,100) of 400x300 with a menu at (116,116) of 150x350 gives a canvas of 400x366 from
    // (100,100).
    const QRect canvas = windowPlace.united(window.suiPopupMenu1->geometry()).united(window.miQuality->geometry());
    QPixmap picture(canvas.size());
    // A new pixmap's contents are undefined, so the parts that neither window nor menus cover need
    // a fill.
    picture.fill(Qt::white);
    QPainter painter(&picture);
    // Taking away the canvas corner turns screen places into canvas places: with the canvas
    // starting at (90,100), a window at (100,100) is drawn at (10,0). Grabbing the window does not
    // include the menus, as they are windows of their own.
    painter.drawPixmap(windowPlace.topLeft() - canvas.topLeft(), window.grab());
    // The submenu comes last, so it lies on top where the two overlap.
    for (QMenu *menu : {window.suiPopupMenu1, window.miQuality})
        painter.drawPixmap(menu->pos() - canvas.topLeft(), menu->grab());
    painter.end();
    window.miQuality->hide();
    window.suiPopupMenu1->hide();
    return picture;
}

// The transfer panel with the texts of a download under way.
void SaveTransferFace(TfrmDownload &download, const QDir &folder)
{
    download.lFileName->setText(QStringLiteral("Downloading: Some title.mp4 ..."));
    download.suiProgressBar1->setRange(0, 100);
    // The bar agrees with the text below: 977 of 4,883 KB is 20 percent.
    download.suiProgressBar1->setValue(20);
    download.lReceiveData->setText(QStringLiteral("977 KB of 4,883 KB received"));
    download.lEstimateTime->setText(QStringLiteral("00:00:08"));
    download.lReceiveSpeed->setText(QStringLiteral("1000.0 KB/S"));
    download.Panel1->hide();
    download.Panel2->show();
    // Grabs the panel alone, without the window around it. This works although SaveWindow has
    // hidden the window, since grab renders a widget that is not on screen.
    Save(download.Panel2->grab(), folder, QStringLiteral("download_transfer"));
}

void WriteSettings(const QString &path, int mode)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    // The stream is a temporary: it writes out its buffer at the end of this statement, while the
    // file is still open.
    QTextStream(&file) << "[Output]\nOutputDirectory=/home/user/Videos/\n[Mode]\nSwitch Mode=" << mode
                       << "\n[Options]\nQuality=2\n";
}

} // namespace

int main(int argc, char *argv[])
{
    WidgetPromptService prompts;
    QuillmarkApplication app(argc, argv, prompts);
    const QDir folder(argc > 1 ? ToWidgetText(argv[1]) : QStringLiteral("screenshots"));
    // Making the path "." inside the folder creates the folder itself, with any missing parents;
    // an existing one counts as success.
    if (!folder.mkpath(QStringLiteral(".")))
        return 1;

    // The settings live in a folder that is removed when main returns, so a run neither reads nor
    // changes the user's own. It is declared before the window and settings that use it, and so
    // outlives them.
    QTemporaryDir settingsFolder;
    const QString iniPath = settingsFolder.filePath(QStringLiteral("settings.ini"));
    WriteSettings(iniPath, 0);
    Settings settings(ToBytes(iniPath), ToBytes(settingsFolder.path() + QLatin1Char('/')));
    HttpEngine engine{std::string()};
    WindowSessionPrompts sessionPrompts(prompts);
    DownloadSession session(engine, sessionPrompts, engine.Cookies());
    TfrmMain window(settings, prompts, session);
    window.eUrl->setText(QStringLiteral("http://www.youtube.com/watch?v=dQw4w9WgXcQ"));
    window.show();
    QCoreApplication::processEvents();
    Save(window.grab(), folder, QStringLiteral("main_single"));
    Save(WindowWithMenus(window), folder, QStringLiteral("main_single_menu"));
    // The batch picture comes from the same window, switched by its own button, so it must follow
    // the single mode pictures.
    window.bSwitchToBatch->click();
    QCoreApplication::processEvents();
    Save(window.grab(), folder, QStringLiteral("main_batch"));

    bool autoCopy = true;
    TfrmAddUrl addUrl(&window, autoCopy, prompts);
    addUrl.Memo1->setPlainText(QStringLiteral("http://www.youtube.com/watch?v=dQw4w9WgXcQ\n"
                                              "http://www.youtube.com/watch?v=9bZkp7q19f0"));
    SaveWindow(addUrl, folder, QStringLiteral("add_urls"));
    TfrmAbout about(&window, prompts);
    SaveWindow(about, folder, QStringLiteral("about"));
    TfrmLogin login(&window, prompts);
    SaveWindow(login, folder, QStringLiteral("member_login"));
    // An address no site rule takes: the face shows it and nothing is loaded.
    const auto download = window.CreateDownloadWindow({"http://www.youtube.com/user/quillmark"});
    // The plain face is saved first, because SaveTransferFace changes the labels and swaps the
    // panels of this same window.
    SaveWindow(*download, folder, QStringLiteral("download"));
    SaveTransferFace(*download, folder);
    return 0;
}
