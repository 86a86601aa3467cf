/*
 * Checks that addresses given to a second start of the program, or dropped on the window, reach
 * the running main window. For each test a fresh harness window is made and a SingleInstance is
 * claimed in this process; HandOver then starts a real copy of the program, whose addresses come
 * back here through showRequested. In single mode the tests read eUrl, in batch mode they read the
 * Add URLs dialog. As that dialog is modal, what to do with it is queued on a ModalWatcher before
 * the addresses are sent.
 */
#include "app/SingleInstance.h"

#include "support/MainWindowHarness.h"
#include "support/ModalWatcher.h"
#include "support/ProgramCopy.h"
#include "ui/TfrmAddUrl.h"
#include "ui/TfrmMain.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

const QString FirstVideo = QStringLiteral("http://www.youtube.com/watch?v=dQw4w9WgXcQ");
const QString SecondVideo = QStringLiteral("http://www.youtube.com/watch?v=9bZkp7q19f0");
// A well-formed URL, but not a web address, so the later start must leave it out.
const QString NotAVideo = QStringLiteral("file:///home/user/notes.txt");

// Keeps the lines of the Add URLs dialog met and closes it.
ModalWatcher::Action TakeLines(QStringList &lines)
{
    // The cast holds only for a TfrmAddUrl, so the tests also compare the name the watcher has
    // seen. The list is captured by reference and must still exist when the dialog opens.
    return [&lines](QDialog &dialog) {
        lines = static_cast<TfrmAddUrl &>(dialog).Lines();
        // Rejecting ends the modal dialog without accepting its lines, so the test can go on.
        dialog.reject();
    };
}

} // namespace

// A later start of the program, a real process, hands its addresses to the running
// instance: this test's main window, wired as the program wires its own.
class tst_AddressHandOver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void singleModePutsTheFirstVideoAddressIntoEUrl();
    void batchModeOpensAddUrlsWithTheAddresses();
    void batchModeAddsToTheOpenAddUrls();
    void batchModeWaitsForAnotherModalWindowToClose();
    void everyWebAddressArrives_data();
    void everyWebAddressArrives();
    void schemeLinkArrivesOnlyWhenTheUserAgrees_data();
    void schemeLinkArrivesOnlyWhenTheUserAgrees();
    void droppedLinksTextAndFilesArrive_data();
    void droppedLinksTextAndFilesArrive();

private:
    TfrmMain &BatchModeWindow();
    // Starts the program with the addresses and waits until it has handed them over;
    // an address that is no web address is told on standard error and exits 1.
    void HandOver(const QStringList &addresses);

    QTemporaryDir m_runtime;
    std::unique_ptr<ProgramCopy> m_program;
    std::unique_ptr<MainWindowHarness> m_harness;
    std::unique_ptr<SingleInstance> m_instance;
};

void tst_AddressHandOver::initTestCase()
{
    // Set before any instance is claimed or process started, so that the test keeps to a temporary
    // runtime directory.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    m_program = std::make_unique<ProgramCopy>(QStringLiteral(QUILLMARK_EXECUTABLE));
    QVERIFY(m_program->Copied());
}

void tst_AddressHandOver::init()
{
    m_harness = std::make_unique<MainWindowHarness>();
    TfrmMain &window = m_harness->Window();
    m_instance = std::make_unique<SingleInstance>(SingleInstance::DefaultServerPath());
    // This process has to become the running instance first; otherwise the copy started later
    // would have nobody to hand its addresses to.
    QCOMPARE(m_instance->Claim({}), SingleInstance::Outcome::Running);
    // Slots run in the order they were connected: the window is shown before the addresses are
    // opened.
    connect(m_instance.get(), &SingleInstance::showRequested, &window, &TfrmMain::ShowInstance);
    connect(m_instance.get(), &SingleInstance::showRequested, &window, &TfrmMain::OpenAddresses);
}

void tst_AddressHandOver::cleanup()
{
    // Torn down in the reverse order of init, as the instance signals the harness's window.
    m_instance.reset();
    m_harness.reset();
}

TfrmMain &tst_AddressHandOver::BatchModeWindow()
{
    TfrmMain &window = m_harness->Window();
    // The harness window is in single mode until this click.
    window.bSwitchToBatch->click();
    return window;
}

void tst_AddressHandOver::HandOver(const QStringList &addresses)
{
    QProcess &later = m_program->NewProcess(addresses);
    later.start();
    // The wait must keep the event loop turning: the instance that receives the addresses lives in
    // this same thread, and a blocking wait would leave the later process without an answer.
    QTRY_COMPARE_WITH_TIMEOUT(later.state(), QProcess::NotRunning, ProgramCopy::ProcessTimeoutMs);
    // One left-out address is enough for exit code 1, even when the others were handed over.
    const bool leftOut = addresses.contains(NotAVideo);
    QCOMPARE(later.exitCode(), leftOut ? 1 : 0);
    // The whole error output is compared, so a list may hold NotAVideo once at most; without it
    // the output must be empty.
    const QByteArray told = "quillmark: Not a web address, left out: " + NotAVideo.toUtf8() + '\n';
    QCOMPARE(later.readAllStandardError(), leftOut ? told : QByteArray());
}

void tst_AddressHandOver::everyWebAddressArrives_data()
{
    QTest::addColumn<bool>("batch");
    QTest::addColumn<QString>("address");
    // Three kinds of address in two modes make six rows.
    for (const bool batch : {false, true}) {
        const char *mode = batch ? "batch" : "single";
        QTest::addRow("%s: any page", mode) << batch << QStringLiteral("https://example.org/2024/page.html");
        QTest::addRow("%s: a direct link", mode) << batch << QStringLiteral("http://files.example/clips/clip.mp4");
        QTest::addRow("%s: a stream", mode) << batch << QStringLiteral("https://live.example/v/master.m3u8");
    }
}

// Any page and direct links are taken, so the hand-over (and the desktop entry's %U)
// takes every web address.
void tst_AddressHandOver::everyWebAddressArrives()
{
    QFETCH(bool, batch);
    QFETCH(QString, address);
    TfrmMain &window = batch ? BatchModeWindow() : m_harness->Window();
    ModalWatcher watcher;
    QStringList lines;
    // Queued before the hand-over, because the dialog may open while HandOver is still turning the
    // event loop. In single mode no dialog is expected and the action stays unused.
    watcher.Then(TakeLines(lines));

    HandOver({address});

    if (batch) {
        // The later process may end before the dialog has opened, so this waits for it.
        QTRY_COMPARE_WITH_TIMEOUT(watcher.Seen(), QStringList{QStringLiteral("TfrmAddUrl")}, ProgramCopy::ProcessTimeoutMs);
        QCOMPARE(lines, QStringList{address});
    } else {
        QCOMPARE(window.eUrl->text(), address);
    }
}

void tst_AddressHandOver::schemeLinkArrivesOnlyWhenTheUserAgrees_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("agreed");
    QTest::addColumn<QString>("arrived");

    // The text eUrl holds beforehand; finding it again after a refusal shows that the link changed
    // nothing.
    const QString typed = QStringLiteral("typed before");
    QTest::newRow("the address after the scheme, agreed")
        << QStringLiteral("quillmark:https://example.org/talk.html") << true << QStringLiteral("https://example.org/talk.html");
    // The url parameter arrives percent-decoded: %3A%2F%2F becomes ://, and %3Fid%3D7 becomes
    // ?id=7.
    QTest::newRow("a save link, agreed") << QStringLiteral("quillmark://save?url=https%3A%2F%2Fexample.org%2Fv%3Fid%3D7")
                                         << true << QStringLiteral("https://example.org/v?id=7");
    QTest::newRow("declined") << QStringLiteral("quillmark:https://example.org/talk.html") << false << typed;
}

// Any page can open a link of the program's scheme: what it names is added only once the
// user says so.
void tst_AddressHandOver::schemeLinkArrivesOnlyWhenTheUserAgrees()
{
    QFETCH(QString, link);
    QFETCH(bool, agreed);
    QFETCH(QString, arrived);
    TfrmMain &window = m_harness->Window();
    window.eUrl->setText(QStringLiteral("typed before"));
    // The answer has to be in the queue before the link arrives and the question is asked.
    m_harness->prompts.yesNoAnswers.enqueue(agreed);

    HandOver({link});

    QTRY_COMPARE_WITH_TIMEOUT(m_harness->prompts.shown.size(), qsizetype(1), ProgramCopy::ProcessTimeoutMs);
    const ScriptedPrompts::Shown &question = m_harness->prompts.shown.first();
    QCOMPARE(question.kind, QStringLiteral("question"));
    // The question must name the address itself. In the declined row "arrived" is the old text, so
    // the address of the link is spelled out instead.
    QVERIFY2(question.text.contains(agreed ? arrived : QStringLiteral("https://example.org/talk.html")),
             qPrintable(question.text));
    // No must be the default, so that Enter alone does not let a page add an address.
    QVERIFY(!question.yesIsDefault);
    QCOMPARE(window.eUrl->text(), arrived);
}

void tst_AddressHandOver::droppedLinksTextAndFilesArrive_data()
{
    QTest::addColumn<bool>("batch");
    QTest::addColumn<QString>("kind"); // "link", "text" or "file"
    QTest::addColumn<QStringList>("arrived");

    const QString page = QStringLiteral("https://example.org/2024/page.html");
    const QString clip = QStringLiteral("http://files.example/clips/clip.mp4");
    // The single mode rows expect one address, since eUrl holds just one; the batch rows expect
    // both, in the order given.
    QTest::newRow("single mode: a link") << false << QStringLiteral("link") << QStringList{page};
    QTest::newRow("single mode: a link file") << false << QStringLiteral("file") << QStringList{page};
    QTest::newRow("batch mode: text of two lines") << true << QStringLiteral("text") << QStringList{page, clip};
    QTest::newRow("batch mode: a link file") << true << QStringLiteral("file") << QStringList{page, clip};
}

// A link, text or a small link file dropped on the window arrives as a given address does.
void tst_AddressHandOver::droppedLinksTextAndFilesArrive()
{
    QFETCH(bool, batch);
    QFETCH(QString, kind);
    QFETCH(QStringList, arrived);
    TfrmMain &window = batch ? BatchModeWindow() : m_harness->Window();
    const QString page = QStringLiteral("https://example.org/2024/page.html");
    const QString clip = QStringLiteral("http://files.example/clips/clip.mp4");
    QTemporaryDir folder;
    const QString linkFile = folder.filePath(QStringLiteral("talk.desktop"));
    QFile file(linkFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file mixes an entry with its URL= key, an empty line, an indented address ending in CR
    // LF and a line that is no address. Batch mode must find exactly page and clip in it, without
    // the blanks or the CR; single mode takes page alone.
    file.write("[Desktop Entry]\nType=Link\nURL=" + page.toUtf8() + "\n\n  " + clip.toUtf8() + "\r\nnot an address\n");
    file.close();
    // The events below keep only a pointer to this data, so it has to outlive both of them.
    QMimeData data;
    if (kind == QStringLiteral("link"))
        data.setUrls({QUrl(page)});
    else if (kind == QStringLiteral("text"))
        data.setText(page + QStringLiteral("\n") + clip);
    else
        data.setUrls({QUrl::fromLocalFile(linkFile)});
    ModalWatcher watcher;
    QStringList lines;
    watcher.Then(TakeLines(lines));

    // As a drag comes in: the window must take it before the drop reaches it.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    // Qt sends no drop to a widget that refused the drag, so acceptance is checked first; the
    // events sent by hand here would not enforce it.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);

    if (batch) {
        QTRY_COMPARE_WITH_TIMEOUT(watcher.Seen(), QStringList{QStringLiteral("TfrmAddUrl")}, ProgramCopy::ProcessTimeoutMs);
        QCOMPARE(lines, arrived);
    } else {
        QCOMPARE(window.eUrl->text(), arrived.first());
    }
}

void tst_AddressHandOver::singleModePutsTheFirstVideoAddressIntoEUrl()
{
    TfrmMain &window = m_harness->Window();
    window.eUrl->setText(QStringLiteral("typed before"));

    // Of the three, the first is left out, the second loses the two blanks on either side and
    // lands in eUrl, and the third does not show up there.
    HandOver({NotAVideo, QStringLiteral("  ") + FirstVideo + QStringLiteral("  "), SecondVideo});

    QCOMPARE(window.eUrl->text(), FirstVideo);
    QVERIFY(window.isVisible());
}

void tst_AddressHandOver::batchModeOpensAddUrlsWithTheAddresses()
{
    BatchModeWindow();
    ModalWatcher watcher;
    QStringList lines;
    watcher.Then(TakeLines(lines));

    // FirstVideo is given twice and NotAVideo once: four addresses must leave two lines, in the
    // order of their first appearance.
    HandOver({FirstVideo, NotAVideo, SecondVideo, FirstVideo});

    QTRY_COMPARE_WITH_TIMEOUT(watcher.Seen(), QStringList{QStringLiteral("TfrmAddUrl")}, ProgramCopy::ProcessTimeoutMs);
    QCOMPARE(lines, (QStringList{FirstVideo, SecondVideo}));
}

void tst_AddressHandOver::batchModeAddsToTheOpenAddUrls()
{
    TfrmMain &window = BatchModeWindow();
    ModalWatcher watcher;
    QStringList lines;
    // This runs inside the open dialog's own event loop, so the addresses arrive while it is up
    // and must join its lines instead of opening a second one.
    watcher.Then([this, &lines](QDialog &dialog) {
        auto &addUrl = static_cast<TfrmAddUrl &>(dialog);
        addUrl.AddLines({FirstVideo});
        HandOver({FirstVideo, SecondVideo});
        // FirstVideo is already there, so one line plus two handed over must make two, not three.
        QTRY_COMPARE_WITH_TIMEOUT(addUrl.Lines().size(), 2, ProgramCopy::ProcessTimeoutMs);
        lines = addUrl.Lines();
        dialog.reject();
    });

    // The click is expected to return only after the dialog has closed, which is why the checks
    // below do not wait.
    window.bAddUrl->click();

    QCOMPARE(watcher.Seen(), QStringList{QStringLiteral("TfrmAddUrl")});
    QCOMPARE(lines, (QStringList{FirstVideo, SecondVideo}));
}

void tst_AddressHandOver::batchModeWaitsForAnotherModalWindowToClose()
{
    TfrmMain &window = BatchModeWindow();
    ModalWatcher watcher;
    QStringList lines;
    // The first action meets the About window and closes it only after the later process has
    // ended; the second, queued below, takes the Add URLs dialog that has to follow.
    watcher.Then([this](QDialog &about) {
        HandOver({SecondVideo});
        about.reject();
    });
    watcher.Then(TakeLines(lines));

    window.About1->trigger();

    // The second dialog may open after the trigger has returned, so the count is waited for before
    // the names are compared.
    QTRY_COMPARE_WITH_TIMEOUT(watcher.Seen().size(), 2, ProgramCopy::ProcessTimeoutMs);
    QCOMPARE(watcher.Seen(), (QStringList{QStringLiteral("TfrmAbout"), QStringLiteral("TfrmAddUrl")}));
    QCOMPARE(lines, QStringList{SecondVideo});
}

// The test class is declared in this .cpp file, so its moc output has to be included after it.
QTEST_MAIN(tst_AddressHandOver)
#include "tst_AddressHandOver.moc"
