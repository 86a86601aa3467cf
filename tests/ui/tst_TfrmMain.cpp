/*
 * Runs the main window against a settings file and scripted prompts, and checks what it shows,
 * what it asks and what it writes back. A test usually gives MainWindowHarness some ini text,
 * takes the window from it, acts through real widgets or actions, and then compares the widgets
 * with harness.Saved() or harness.prompts.shown. Answers to folder prompts and modal dialogs have
 * to be queued before the action that opens them. The system clipboard is shared by the tests, so
 * init() empties it each time.
 */
#include "core/SiteConstants.h"
#include "support/FileBytes.h"
#include "support/MainWindowHarness.h"
#include "support/ModalWatcher.h"
#include "support/PasteActions.h"
#include "ui/ClickableLabel.h"
#include "net/LocalText.h"
#include "ui/TVezShiftImage.h"
#include "ui/TfrmAbout.h"
#include "ui/TfrmLogin.h"
#include "ui/TfrmMain.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTreeView>
#include <QToolButton>

#include <array>

namespace {

// Builds settings text with just the mode and the quality, leaving other settings to their
// defaults. Ini(1, 2) gives Switch Mode=1 under [Mode] and Quality=2 under [Options]. The final
// newline lets more text follow, and another section can be put in front.
QByteArray Ini(int mode, int quality = 0)
{
    return "[Mode]\nSwitch Mode=" + QByteArray::number(mode) + "\n[Options]\nQuality=" + QByteArray::number(quality)
           + "\n";
}

// Turns stored bytes into the window's text form, so that settings and constants can be compared
// with what a QLineEdit returns.
QString Text(std::string_view bytes)
{
    return ToWidgetText(bytes);
}

// The window's outer frame centred on the primary screen, to the pixel.
bool IsCentred(const QWidget &window)
{
    // QRect::center() rounds to whole pixels, so a window and a screen of odd and even sizes can
    // be one pixel apart and still count as centred.
    const QPoint offset = window.frameGeometry().center() - QGuiApplication::primaryScreen()->geometry().center();
    return qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1;
}

// Returns the level stored in the data() of the first checked submenu item, or -1 if none is
// checked. It stops at the first match, so a second checked item goes unnoticed here;
// qualityKeptInStepAndSaved() counts them for that reason.
int CheckedQualityItem(const TfrmMain &window)
{
    for (QAction *item : window.miQualityLevels) {
        if (item->isChecked())
            return item->data().toInt();
    }
    return -1;
}

} // namespace

class tst_TfrmMain : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void firstRunUsesDefaultsAndWritesTheFile();
    void savedModeAndQualityShownAndWrittenBack_data();
    void savedModeAndQualityShownAndWrittenBack();
    void modeSwitchesSizeAndCentreTheWindow_data();
    void modeSwitchesSizeAndCentreTheWindow();
    void folderEditsCarriedAcrossSwitchesButNotSaved();
    void changedSettingsAreWrittenAtOnce_data();
    void changedSettingsAreWrittenAtOnce();
    void restoredRowsAreShownInBatchMode();
    void pasteIntoAOneLineEditKeepsTheFirstLine_data();
    void pasteIntoAOneLineEditKeepsTheFirstLine();
    void pasteWithoutClipboardDataInsertsNothing();
    void qualityKeptInStepAndSaved_data();
    void qualityKeptInStepAndSaved();
    void clipboardTextsFillTheUrlEdit_data();
    void clipboardTextsFillTheUrlEdit();
    void clipboardAddressShownAtStart();
    void closedWindowNoLongerWatchesTheClipboard();
    void showFiles_data();
    void showFiles();
    void browserButtonsFillBothEdits_data();
    void browserButtonsFillBothEdits();
    void browserButtonCopiesInCacheLinkMode();
    void webLinksOpenTheirAddresses_data();
    void webLinksOpenTheirAddresses();
    void menuPicturesAndLinksOpenThePopupMenu_data();
    void menuPicturesAndLinksOpenThePopupMenu();
    void aboutCommandOpensTheAboutBox();
    void accountCommandKeepsTheConfirmedValues();
    void showRequestRestoresAndRaises();
    void showRequestBringsTheModalWindowForward();
};

void tst_TfrmMain::init()
{
    // The window reads the clipboard when it starts, so an address left by an earlier test or data
    // row would otherwise turn up in eUrl.
    QGuiApplication::clipboard()->clear();
}

void tst_TfrmMain::firstRunUsesDefaultsAndWritesTheFile()
{
    MainWindowHarness harness;
    TfrmMain &window = harness.Window();

    QCOMPARE(window.eOutputFolder->text(), harness.Folder());
    QCOMPARE(window.eOutputFolder1->text(), harness.Folder());
    QCOMPARE(window.DownloadMode, TDownloadMode::Single);
    QVERIFY(window.pSingleMode->isVisible());
    QVERIFY(!window.pBatchMode->isVisible());
    QCOMPARE(window.AutoCopy, false);
    QCOMPARE(window.cbQuality->currentIndex(), 0);
    QCOMPARE(window.windowTitle(), QStringLiteral("Quillmark"));

    // Showing the window must not create the file; the defaults reach the disk only with the close
    // below.
    QVERIFY(!QFile::exists(harness.IniPath()));
    window.close();
    QVERIFY(QFile::exists(harness.IniPath()));
    const SettingsValues saved = harness.Saved();
    QCOMPARE(Text(saved.OutputFolder), harness.Folder());
    QCOMPARE(saved.DownloadMode, 0);
    QCOMPARE(saved.AutoCopy, false);
    QCOMPARE(saved.Quality, 0);
}

void tst_TfrmMain::savedModeAndQualityShownAndWrittenBack_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("batchShown");
    QTest::addColumn<QSize>("clientSize");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("quality");
    QTest::addColumn<bool>("autoCopy");

    QTest::newRow("single mode") << Ini(0, 4) << false << QSize(409, 306) << 0 << 4 << false;
    QTest::newRow("batch mode") << Ini(1, 2) << true << QSize(488, 410) << 1 << 2 << false;
    QTest::newRow("sound only") << Ini(0, 5) << false << QSize(409, 306) << 0 << 5 << false;
    // Mode 2 shows the single panel but gets neither mode's size, so the window stays at 906 by
    // 422. The number must survive the round trip: 2 is read and 2 is written back, not corrected
    // to 0.
    QTest::newRow("unknown mode 2 keeps the design size")
        << Ini(2, 1) << false << QSize(906, 422) << 2 << 1 << false;
    // A value of 5 counts as on. The missing mode and quality fall back to 0, which gives the
    // usual single mode size.
    QTest::newRow("auto copy on") << QByteArray("[Copy]\nEnable=5\n") << false << QSize(409, 306) << 0 << 0 << true;
}

void tst_TfrmMain::savedModeAndQualityShownAndWrittenBack()
{
    QFETCH(QByteArray, ini);
    QFETCH(bool, batchShown);
    QFETCH(QSize, clientSize);
    QFETCH(int, mode);
    QFETCH(int, quality);
    QFETCH(bool, autoCopy);

    MainWindowHarness harness(ini);
    TfrmMain &window = harness.Window();

    QCOMPARE(window.pBatchMode->isVisible(), batchShown);
    QCOMPARE(window.pSingleMode->isVisible(), !batchShown);
    QCOMPARE(window.size(), clientSize);
    QVERIFY(IsCentred(window));
    QCOMPARE(static_cast<int>(window.DownloadMode), mode);
    QCOMPARE(window.cbQuality->currentIndex(), quality);
    // The list and the submenu are separate controls, so both are checked against the one saved
    // level.
    QCOMPARE(CheckedQualityItem(window), quality);
    QCOMPARE(window.AutoCopy, autoCopy);

    // Closing writes the settings again, which shows that values merely loaded come back
    // unchanged.
    window.close();
    const SettingsValues saved = harness.Saved();
    QCOMPARE(saved.DownloadMode, mode);
    QCOMPARE(saved.Quality, quality);
    QCOMPARE(saved.AutoCopy, autoCopy);
}

void tst_TfrmMain::modeSwitchesSizeAndCentreTheWindow_data()
{
    QTest::addColumn<int>("savedMode");
    QTest::addColumn<QList<QSize>>("sizes"); // at the first showing, then after each switch

    // The first showing is three pixels taller than a later switch to the same mode: batch mode
    // starts at 410 and returns at 407, single mode starts at 306 and returns at 303. The expected
    // sizes therefore depend on which mode was saved.
    QTest::newRow("from batch mode")
        << 1 << QList<QSize>{QSize(488, 410), QSize(409, 303), QSize(488, 407), QSize(409, 303)};
    QTest::newRow("from single mode")
        << 0 << QList<QSize>{QSize(409, 306), QSize(488, 407), QSize(409, 303), QSize(488, 407)};
}

void tst_TfrmMain::modeSwitchesSizeAndCentreTheWindow()
{
    QFETCH(int, savedMode);
    QFETCH(QList<QSize>, sizes);

    MainWindowHarness harness(Ini(savedMode));
    TfrmMain &window = harness.Window();
    for (qsizetype step = 0; step < sizes.size(); ++step) {
        // Step 0 checks the window as first shown; each later step clicks once before checking.
        if (step > 0) {
            // Each panel has its own switch button, so the one to click follows from the mode the
            // window is in now.
            QToolButton *toggle = window.DownloadMode == TDownloadMode::Single ? window.bSwitchToBatch : window.bSwitchToSingle;
            QTest::mouseClick(toggle, Qt::LeftButton);
        }
        QCOMPARE(window.size(), sizes[step]);
        QVERIFY(IsCentred(window));
        QCOMPARE(window.imgTitle->geometry(), QRect(0, 0, window.width(), 50));
        // QRect::right() is the last column inside the rectangle, hence the extra 1. At a width of
        // 409 it must be 398, which leaves columns 399 to 408 as a margin of ten pixels.
        QCOMPARE(window.lUpdate->geometry().right(), window.width() - 10 - 1);
        // The icon is placed relative to the label, so it has to move along whenever the width
        // changes.
        QCOMPARE(window.iUpdate->x(), window.lUpdate->x() - 20);
    }
}

void tst_TfrmMain::folderEditsCarriedAcrossSwitchesButNotSaved()
{
    MainWindowHarness harness(Ini(1));
    TfrmMain &window = harness.Window();
    // Kept before anything is typed, because the saved folder must still equal it at the end.
    const QString loaded = window.eOutputFolder1->text();

    window.eOutputFolder1->clear();
    QTest::keyClicks(window.eOutputFolder1, QStringLiteral("/typed/in/batch"));
    QTest::mouseClick(window.bSwitchToSingle, Qt::LeftButton);
    QCOMPARE(window.eOutputFolder->text(), QStringLiteral("/typed/in/batch"));

    // The keys are added behind the text carried over from the batch panel, so going back must
    // show "/typed/in/batch/single".
    QTest::keyClicks(window.eOutputFolder, QStringLiteral("/single"));
    QTest::mouseClick(window.bSwitchToBatch, Qt::LeftButton);
    QCOMPARE(window.eOutputFolder1->text(), QStringLiteral("/typed/in/batch/single"));

    window.close();
    // The mode switches and the close both write settings, yet the typed folder must not be among
    // them. Picking a folder or clicking the show files button is what makes a folder stick.
    QCOMPARE(Text(harness.Saved().OutputFolder), loaded);
}

void tst_TfrmMain::changedSettingsAreWrittenAtOnce_data()
{
    QTest::addColumn<int>("change"); // 0 mode, 1 quality, 2 folder picked
    QTest::newRow("switched to batch mode") << 0;
    QTest::newRow("quality from the menu") << 1;
    QTest::newRow("folder picked") << 2;
}

// A crash or a kill after the change loses nothing: the file holds it without a close.
void tst_TfrmMain::changedSettingsAreWrittenAtOnce()
{
    QFETCH(int, change);
    MainWindowHarness harness(Ini(0, 0));
    TfrmMain &window = harness.Window();
    // The raw bytes are kept so that the test can tell a real write from values that would read
    // the same anyway.
    const QByteArray before = FileBytes(harness.IniPath());
    QCOMPARE(Text(harness.Saved().OutputFolder), window.eOutputFolder->text()); // shown, nothing written
    const QString picked = harness.Folder() + QStringLiteral("picked");

    if (change == 0) {
        QTest::mouseClick(window.bSwitchToBatch, Qt::LeftButton);
    } else if (change == 1) {
        window.miQualityLevels[2]->trigger();
    } else {
        // The answer has to be queued before the click, since the click itself asks for the
        // folder.
        harness.prompts.folders.enqueue(picked);
        QTest::mouseClick(window.bBrowser, Qt::LeftButton);
    }

    const SettingsValues saved = harness.Saved();
    QVERIFY(FileBytes(harness.IniPath()) != before);
    // Each row also checks that the other setting stayed put: with change 1 the quality becomes 2
    // while the mode remains 0.
    QCOMPARE(saved.DownloadMode, change == 0 ? 1 : 0);
    QCOMPARE(saved.Quality, change == 1 ? 2 : 0);
    if (change == 2)
        QCOMPARE(Text(saved.OutputFolder), picked);
}

// Rows a killed run left go on by themselves: the window shows them.
void tst_TfrmMain::restoredRowsAreShownInBatchMode()
{
    // Starting in single mode makes the visible batch panel below proof that the window switched
    // by itself.
    MainWindowHarness harness(Ini(0));
    TfrmMain &window = harness.Window();
    StoredRow failed;
    failed.pageUrl = "http://pages.example/gone";
    failed.fileName = "Gone.mp4";
    failed.folder = ToBytes(harness.Folder());
    failed.state = StoredRow::State::Failed;
    failed.reason = "HTTP 404";

    // ShowRestoredRows() takes no rows of its own, so the session must hold the batch before the
    // window is asked to show it.
    harness.session.RestoreBatch({failed});
    window.ShowRestoredRows();

    QVERIFY(window.pBatchMode->isVisible());
    QCOMPARE(window.lvDownload->model()->rowCount(), 1);
    // Read without closing the window: the switch to batch mode caused by restored rows is saved
    // at once, like one made by a click.
    QCOMPARE(harness.Saved().DownloadMode, 1);
}

void tst_TfrmMain::pasteIntoAOneLineEditKeepsTheFirstLine_data()
{
    QTest::addColumn<int>("edit"); // eUrl, eOutputFolder, eOutputFolder1
    QTest::addColumn<bool>("withMenu");
    // The order must match the array of edits in the test function, which is indexed by the same
    // number.
    const char *const names[] = {"eUrl", "eOutputFolder", "eOutputFolder1"};
    for (int edit = 0; edit < 3; ++edit) {
        QTest::addRow("%s, keys", names[edit]) << edit << false;
        QTest::addRow("%s, context menu", names[edit]) << edit << true;
    }
}

// A pasted text with line breaks would carry keys of its own into settings.ini.
void tst_TfrmMain::pasteIntoAOneLineEditKeepsTheFirstLine()
{
    QFETCH(int, edit);
    QFETCH(bool, withMenu);
    MainWindowHarness harness;
    TfrmMain &window = harness.Window();
    // The array is a temporary, but the pointer is copied out of it and stays valid after this
    // statement.
    QLineEdit *field = std::array{window.eUrl, window.eOutputFolder, window.eOutputFolder1}[std::size_t(edit)];
    field->setText(QStringLiteral("/old"));
    // The first line ends in a carriage return and a line feed, and neither may be kept. Pasted
    // behind "/old", only "/videos/new" is added, and the lines that look like settings are
    // dropped.
    QGuiApplication::clipboard()->setText(QStringLiteral("/videos/new\r\nQuality=3\n[Mode]\nSwitch Mode=7"));

    // QVERIFY expands to a single statement, so the else below still belongs to this if without
    // braces.
    if (withMenu)
        QVERIFY(PasteWithContextMenu(field));
    else
        PasteWithKeys(field);

    QCOMPARE(field->text(), QStringLiteral("/old/videos/new"));
}

void tst_TfrmMain::pasteWithoutClipboardDataInsertsNothing()
{
    MainWindowHarness harness;
    TfrmMain &window = harness.Window();
    window.eOutputFolder->setText(QStringLiteral("/old"));
    ClearClipboardData();
    // Both ways of pasting run on the same edit, so the one comparison after them covers keys and
    // context menu alike.
    PasteWithKeys(window.eOutputFolder);
    PasteWithContextMenu(window.eOutputFolder);
    QCOMPARE(window.eOutputFolder->text(), QStringLiteral("/old"));
}

void tst_TfrmMain::qualityKeptInStepAndSaved_data()
{
    QTest::addColumn<bool>("fromMenu");
    // The level serves as list index, submenu position and saved number at once, so the three
    // orders have to agree.
    QTest::addColumn<int>("level");

    QTest::newRow("HD 720p from the submenu") << true << 2;
    QTest::newRow("Best Available from the submenu") << true << 4;
    QTest::newRow("HD 720p from the list") << false << 2;
    QTest::newRow("HQ from the list") << false << 1;
    QTest::newRow("Sound only from the submenu") << true << 5;
    QTest::newRow("Sound only from the list") << false << 5;
}

void tst_TfrmMain::qualityKeptInStepAndSaved()
{
    QFETCH(bool, fromMenu);
    QFETCH(int, level);

    MainWindowHarness harness;
    TfrmMain &window = harness.Window();
    if (fromMenu) {
        window.miQualityLevels[static_cast<std::size_t>(level)]->trigger();
    } else {
        // A first run starts at index 0, so the number of Down presses equals the level: two
        // presses go from 0 over 1 to 2. The list needs the focus to receive the keys.
        window.cbQuality->setFocus();
        for (int step = 0; step < level; ++step)
            QTest::keyClick(window.cbQuality, Qt::Key_Down);
    }

    QCOMPARE(static_cast<int>(window.Quality), level);
    QCOMPARE(window.cbQuality->currentIndex(), level);
    // The list and the submenu name the same levels, sound only after the five.
    QVERIFY(window.cbQuality->currentText().startsWith(window.miQualityLevels[static_cast<std::size_t>(level)]->text()));
    QCOMPARE(CheckedQualityItem(window), level);
    // CheckedQualityItem() finds only the first checked item, so the count is needed to show that
    // the previous level was unchecked.
    int checkedItems = 0;
    for (QAction *item : window.miQualityLevels)
        checkedItems += item->isChecked() ? 1 : 0;
    QCOMPARE(checkedItems, 1);

    window.close();
    QCOMPARE(harness.Saved().Quality, level);
}

void tst_TfrmMain::clipboardTextsFillTheUrlEdit_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("copied");
    QTest::addColumn<QString>("urlEdit");

    // Stands for an edit the window left alone; the test puts this text in before copying.
    const QString before = QStringLiteral("before");
    const QString watch = QStringLiteral("http://www.youtube.com/watch?v=AbC");
    QTest::newRow("address") << 0 << watch << watch;
    QTest::newRow("trimmed, letter case kept") << 0 << QStringLiteral(" \t") + watch + QStringLiteral("\r\n") << watch;
    // The search for .com ignores letter case, and the text is taken whole, including the words
    // around the address.
    QTest::newRow("any text with .com") << 0 << QStringLiteral("see example.COM") << QStringLiteral("see example.COM");
    QTest::newRow("batch mode still fills the edit") << 1 << watch << watch;
    QTest::newRow("no .com") << 0 << QStringLiteral("http://www.example.org/") << before;
    // This text contains .com and would be accepted on that ground alone, so the row shows that
    // the cache origin is ruled out separately. The next row shows that capitals do not get around
    // this.
    QTest::newRow("cache origin") << 0 << Text(GoogleVideoCacheOrigin) + QStringLiteral("/videoplayback.com") << before;
    QTest::newRow("cache origin in capitals")
        << 1 << Text(GoogleVideoCacheOrigin).toUpper() + QStringLiteral("/x.com") << before;
}

void tst_TfrmMain::clipboardTextsFillTheUrlEdit()
{
    QFETCH(int, mode);
    QFETCH(QString, copied);
    QFETCH(QString, urlEdit);

    // Auto copy is switched off in the file, so filling the edit must not depend on it.
    MainWindowHarness harness("[Copy]\nEnable=0\n" + Ini(mode));
    TfrmMain &window = harness.Window();
    window.eUrl->setText(QStringLiteral("before"));

    // The test lets no event loop run between copying and comparing, so the edit has to be filled
    // by the time setText() returns.
    QGuiApplication::clipboard()->setText(copied);
    QCOMPARE(window.eUrl->text(), urlEdit);
}

void tst_TfrmMain::clipboardAddressShownAtStart()
{
    const QString watch = QStringLiteral("http://www.youtube.com/watch?v=AtStart");
    // Copied before the window exists, so no later clipboard change can announce it; the window
    // has to read the clipboard while starting.
    QGuiApplication::clipboard()->setText(watch);

    MainWindowHarness harness;
    QCOMPARE(harness.Window().eUrl->text(), watch);
}

void tst_TfrmMain::closedWindowNoLongerWatchesTheClipboard()
{
    MainWindowHarness harness;
    TfrmMain &window = harness.Window();
    window.close();

    QGuiApplication::clipboard()->setText(QStringLiteral("http://www.youtube.com/watch?v=Late"));
    // The address would be accepted by an open window. The harness keeps the closed window alive,
    // so its edit can still be read and must be empty.
    QCOMPARE(window.eUrl->text(), QString());
}

void tst_TfrmMain::showFiles_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("folder"); // relative to the temporary folder; "<empty>" for none
    QTest::addColumn<bool>("opened");

    QTest::newRow("single mode, existing") << 0 << QStringLiteral("videos") << true;
    QTest::newRow("batch mode, existing") << 1 << QStringLiteral("videos") << true;
    QTest::newRow("single mode, missing") << 0 << QStringLiteral("missing") << false;
    QTest::newRow("batch mode, missing") << 1 << QStringLiteral("missing") << false;
    QTest::newRow("empty edit") << 0 << QStringLiteral("<empty>") << false;
}

void tst_TfrmMain::showFiles()
{
    QFETCH(int, mode);
    QFETCH(QString, folder);
    QFETCH(bool, opened);

    MainWindowHarness harness(Ini(mode));
    // Only "videos" is created, so the rows with "missing" name a folder that is not there. The
    // names are appended directly, which needs harness.Folder() to end in a separator.
    QVERIFY(QDir(harness.Folder()).mkdir(QStringLiteral("videos")));
    // An empty name would yield harness.Folder() itself, which exists, so a marker is needed to
    // ask for an empty path.
    const QString path = folder == QStringLiteral("<empty>") ? QString() : harness.Folder() + folder;
    TfrmMain &window = harness.Window();
    QLineEdit *edit = mode == 0 ? window.eOutputFolder : window.eOutputFolder1;
    QPushButton *button = mode == 0 ? window.bShowFiles : window.suiButton3;
    edit->setText(path);

    QTest::mouseClick(button, Qt::LeftButton);

    QCOMPARE(harness.prompts.shown.size(), 1);
    const ScriptedPrompts::Shown &shown = harness.prompts.shown.first();
    if (opened) {
        QCOMPARE(shown.kind, QStringLiteral("open"));
        QCOMPARE(shown.text, path);
    } else {
        QCOMPARE(shown.kind, QStringLiteral("message"));
        QCOMPARE(shown.caption, QStringLiteral("Quillmark"));
        // The path goes in front of the comma as it stands, so an empty edit gives a message that
        // begins with the comma.
        QCOMPARE(shown.text, path + QStringLiteral(",the output folder does not exist."));
        QCOMPARE(shown.icon, PromptService::Icon::Error);
    }
    // The click takes over the edit's text even if the folder is missing or the edit is empty, and
    // closing saves it. Text typed without this click is not saved, as
    // folderEditsCarriedAcrossSwitchesButNotSaved() shows.
    QCOMPARE(Text(window.OutputFolder), path);
    window.close();
    QCOMPARE(Text(harness.Saved().OutputFolder), path);
}

void tst_TfrmMain::browserButtonsFillBothEdits_data()
{
    QTest::addColumn<bool>("batchButton");
    QTest::addColumn<bool>("chosen");

    QTest::newRow("single panel, chosen") << false << true;
    QTest::newRow("batch panel, chosen") << true << true;
    QTest::newRow("single panel, cancelled") << false << false;
    QTest::newRow("batch panel, cancelled") << true << false;
}

void tst_TfrmMain::browserButtonsFillBothEdits()
{
    QFETCH(bool, batchButton);
    QFETCH(bool, chosen);

    MainWindowHarness harness(Ini(batchButton ? 1 : 0));
    const QString picked = harness.Folder() + QStringLiteral("picked");
    // An empty optional plays the cancelled prompt. The explicit optional on the other branch
    // gives the conditional expression its type.
    harness.prompts.folders.enqueue(chosen ? std::optional<QString>(picked) : std::nullopt);
    TfrmMain &window = harness.Window();
    const QString loaded = harness.Folder();

    QTest::mouseClick(batchButton ? window.suiButton1 : window.bBrowser, Qt::LeftButton);

    QCOMPARE(harness.prompts.shown.size(), 1);
    QCOMPARE(harness.prompts.shown.first().kind, QStringLiteral("folder"));
    QCOMPARE(harness.prompts.shown.first().text, QStringLiteral("Please select the directory to add"));
    // Whichever panel's button was used, both edits must agree: they show the picked folder, or
    // the loaded one after a cancel.
    const QString expected = chosen ? picked : loaded;
    QCOMPARE(window.eOutputFolder->text(), expected);
    QCOMPARE(window.eOutputFolder1->text(), expected);
    window.close();
    QCOMPARE(Text(harness.Saved().OutputFolder), expected);
}

void tst_TfrmMain::browserButtonCopiesInCacheLinkMode()
{
    MainWindowHarness harness;
    TfrmMain &window = harness.Window();
    const QString loaded = window.eOutputFolder->text();

    // In this mode eOutputFolder holds a link instead of a folder, so it is emptied and its label
    // and button change their meaning.
    window.suiRadioButton2->click();
    QCOMPARE(window.bBrowser->text(), QStringLiteral("Copy"));
    QCOMPARE(window.bBrowser->toolTip(), QStringLiteral("Copy the cache file link to Clipboard"));
    QCOMPARE(window.lOutputFolder->text(), QStringLiteral("Cache file link:"));
    QCOMPARE(window.eOutputFolder->text(), QString());

    window.eOutputFolder->setText(QStringLiteral("http://cache.example/link"));
    // The batch panel's button is clicked here, yet the text comes from eOutputFolder and no
    // folder prompt appears.
    QTest::mouseClick(window.suiButton1, Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("http://cache.example/link"));
    QVERIFY(harness.prompts.shown.isEmpty());

    window.rbDownload->click();
    QCOMPARE(window.bBrowser->text(), QStringLiteral("Browser..."));
    QCOMPARE(window.bBrowser->toolTip(), QStringLiteral("Set your default download folder"));
    QCOMPARE(window.lOutputFolder->text(), QStringLiteral("Output Folder:"));
    // The folder returns although the edit held a link in between, so the link must not have
    // replaced the remembered folder.
    QCOMPARE(window.eOutputFolder->text(), loaded);
}

void tst_TfrmMain::webLinksOpenTheirAddresses_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("address");

    QTest::newRow("logo") << QStringLiteral("Image1") << Text(HomePageUrl);
    QTest::newRow("maker's name") << QStringLiteral("lTitle") << Text(MakerSiteUrl);
    QTest::newRow("update link") << QStringLiteral("lUpdate") << Text(UpdatePageUrl);
    QTest::newRow("home page item") << QStringLiteral("Homepage1") << Text(HomePageUrl);
}

void tst_TfrmMain::webLinksOpenTheirAddresses()
{
    QFETCH(QString, control);
    QFETCH(QString, address);

    MainWindowHarness harness;
    TfrmMain &window = harness.Window();
    // Homepage1 is a menu action with no widget to click, so it is triggered; the other names are
    // looked up as object names of labels.
    if (control == QStringLiteral("Homepage1"))
        window.Homepage1->trigger();
    else
        QTest::mouseClick(window.findChild<ClickableLabel *>(control), Qt::LeftButton);

    QCOMPARE(harness.prompts.shown.size(), 1);
    QCOMPARE(harness.prompts.shown.first().kind, QStringLiteral("open"));
    QCOMPARE(harness.prompts.shown.first().text, address);
}

void tst_TfrmMain::menuPicturesAndLinksOpenThePopupMenu_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("picture");

    QTest::newRow("single mode picture") << 0 << true;
    QTest::newRow("single mode Advanced") << 0 << false;
    QTest::newRow("batch mode picture") << 1 << true;
    QTest::newRow("batch mode Advanced") << 1 << false;
}

void tst_TfrmMain::menuPicturesAndLinksOpenThePopupMenu()
{
    QFETCH(int, mode);
    QFETCH(bool, picture);

    MainWindowHarness harness(Ini(mode));
    TfrmMain &window = harness.Window();
    // The casts give both branches of the inner conditionals the common type QWidget pointer.
    QWidget *target = mode == 0 ? (picture ? static_cast<QWidget *>(window.VezShiftImage1) : window.lbEAddress)
                                : (picture ? static_cast<QWidget *>(window.iAbout) : window.Label7);
    QCOMPARE(target->toolTip(), QStringLiteral("Click to popup the menu"));

    QTest::mouseClick(target, Qt::LeftButton);

    // The menu may appear only after further events, so the check runs the event loop for up to
    // five seconds.
    QTRY_VERIFY_WITH_TIMEOUT(window.suiPopupMenu1->isVisible(), 5000);
    // The account item is hidden from the menu, although its action can still be triggered, as
    // accountCommandKeepsTheConfirmedValues() does.
    QVERIFY(!window.miSetYouTubeAccount->isVisible());
    window.suiPopupMenu1->hide();
}

void tst_TfrmMain::aboutCommandOpensTheAboutBox()
{
    MainWindowHarness harness;
    TfrmMain &window = harness.Window();
    ModalWatcher watcher;
    QWidget *owner = nullptr;
    // Registered before the command is triggered, because trigger() returns only after the dialog
    // has closed. The handler must close it, or the test would hang there.
    watcher.Then([&owner](QDialog &dialog) {
        owner = dialog.parentWidget();
        dialog.accept();
    });

    window.About1->trigger();

    QCOMPARE(watcher.Seen(), QStringList{QStringLiteral("TfrmAbout")});
    QCOMPARE(owner, &window);
}

void tst_TfrmMain::accountCommandKeepsTheConfirmedValues()
{
    MainWindowHarness harness;
    TfrmMain &window = harness.Window();
    ModalWatcher watcher;
    QStringList presets;
    // Builds a handler that notes what the dialog was filled with, enters new values and then
    // confirms or cancels. The values are captured by copy because the handler runs after this
    // call has returned; presets is shared by reference and collects across the three dialogs.
    const auto answer = [&presets](const QString &user, const QString &password, bool confirm) {
        return [&presets, user, password, confirm](QDialog &dialog) {
            // The cast is unchecked, so these handlers may only ever meet a TfrmLogin.
            auto &login = static_cast<TfrmLogin &>(dialog);
            presets << login.eUsername->text() << login.ePassword->text();
            login.eUsername->setText(user);
            login.ePassword->setText(password);
            QTest::mouseClick(confirm ? login.bOK : login.bCancel, Qt::LeftButton);
        };
    };
    watcher.Then(answer(QStringLiteral("first"), QStringLiteral("secret"), true));
    watcher.Then(answer(QStringLiteral("second"), QStringLiteral("other"), false));
    watcher.Then(answer(QStringLiteral("third"), QStringLiteral("pass"), true));

    window.miSetYouTubeAccount->trigger();
    QCOMPARE(window.AccountUser, std::string("first"));
    QCOMPARE(window.AccountPassword, std::string("secret"));
    window.miSetYouTubeAccount->trigger();
    // The second dialog was cancelled, so "second" must not replace the confirmed name.
    QCOMPARE(window.AccountUser, std::string("first"));
    window.miSetYouTubeAccount->trigger();
    QCOMPARE(window.AccountUser, std::string("third"));
    QCOMPARE(window.AccountPassword, std::string("pass"));

    // Each opening adds a username and a password. The first finds nothing, the second finds the
    // confirmed pair, and the third finds that same pair again because the cancelled values were
    // dropped.
    const QStringList expectedPresets{QString(), QString(), QStringLiteral("first"), QStringLiteral("secret"),
                                      QStringLiteral("first"), QStringLiteral("secret")};
    QCOMPARE(presets, expectedPresets);
    QCOMPARE(watcher.Seen().size(), 3);
}

void tst_TfrmMain::showRequestRestoresAndRaises()
{
    MainWindowHarness harness;
    TfrmMain &window = harness.Window();
    window.showMinimized();
    // Minimizing may take effect only after events have been handled, so the test waits; otherwise
    // ShowInstance() could run on a window not yet minimized.
    QTRY_VERIFY_WITH_TIMEOUT(window.isMinimized(), 5000);

    window.ShowInstance();

    QVERIFY(window.isVisible());
    QVERIFY(!window.isMinimized());
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), &window, 5000);
}

void tst_TfrmMain::showRequestBringsTheModalWindowForward()
{
    MainWindowHarness harness;
    TfrmMain &window = harness.Window();
    ModalWatcher watcher;
    QString activeAfterRequest;
    // The request is made from inside the handler, while the about box is open and blocks the main
    // window.
    watcher.Then([&window, &activeAfterRequest](QDialog &dialog) {
        window.ShowInstance();
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() != nullptr, 5000);
        // The class name is stored as text, so nothing refers to the dialog after it has closed.
        activeAfterRequest = QString::fromLatin1(QApplication::activeWindow()->metaObject()->className());
        dialog.reject();
    });

    window.About1->trigger();

    QCOMPARE(watcher.Seen(), QStringList{QStringLiteral("TfrmAbout")});
    // The request went to the main window, yet the about box must end up active, since it is the
    // window that can take input.
    QCOMPARE(activeAfterRequest, QStringLiteral("TfrmAbout"));
}

// The test class is declared in a .cpp file, so its moc output has to be included after it, below.
QTEST_MAIN(tst_TfrmMain)
#include "tst_TfrmMain.moc"
