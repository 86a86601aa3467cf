#include "app/SingleInstance.h"

#include "support/MainWindowHarness.h"
#include "support/ModalWatcher.h"
#include "support/ProgramCopy.h"
#include "ui/TfrmAddUrl.h"
#include "ui/TfrmMain.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

const QString FirstVideo = QStringLiteral("http://www.youtube.com/watch?v=dQw4w9WgXcQ");
const QString SecondVideo = QStringLiteral("http://www.youtube.com/watch?v=9bZkp7q19f0");
const QString NotAVideo = QStringLiteral("file:///home/user/notes.txt");

// Keeps the lines of the Add URLs dialog met and closes it.
ModalWatcher::Action TakeLines(QStringList &lines)
{
    return [&lines](QDialog &dialog) {
        lines = static_cast<TfrmAddUrl &>(dialog).Lines();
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
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    m_program = std::make_unique<ProgramCopy>(QStringLiteral(QUILLMARK_EXECUTABLE));
    QVERIFY(m_program->Copied());
}

void tst_AddressHandOver::init()
{
    m_harness = std::make_unique<MainWindowHarness>();
    TfrmMain &window = m_harness->Window();
    m_instance = std::make_unique<SingleInstance>(SingleInstance::DefaultServerPath());
    QCOMPARE(m_instance->Claim({}), SingleInstance::Outcome::Running);
    connect(m_instance.get(), &SingleInstance::showRequested, &window, &TfrmMain::ShowInstance);
    connect(m_instance.get(), &SingleInstance::showRequested, &window, &TfrmMain::OpenAddresses);
}

void tst_AddressHandOver::cleanup()
{
    m_instance.reset();
    m_harness.reset();
}

TfrmMain &tst_AddressHandOver::BatchModeWindow()
{
    TfrmMain &window = m_harness->Window();
    window.bSwitchToBatch->click();
    return window;
}

void tst_AddressHandOver::HandOver(const QStringList &addresses)
{
    QProcess &later = m_program->NewProcess(addresses);
    later.start();
    QTRY_COMPARE_WITH_TIMEOUT(later.state(), QProcess::NotRunning, ProgramCopy::ProcessTimeoutMs);
    const bool leftOut = addresses.contains(NotAVideo);
    QCOMPARE(later.exitCode(), leftOut ? 1 : 0);
    const QByteArray told = "quillmark: Not a web address, left out: " + NotAVideo.toUtf8() + '\n';
    QCOMPARE(later.readAllStandardError(), leftOut ? told : QByteArray());
}

void tst_AddressHandOver::everyWebAddressArrives_data()
{
    QTest::addColumn<bool>("batch");
    QTest::addColumn<QString>("address");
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
    watcher.Then(TakeLines(lines));

    HandOver({address});

    if (batch) {
        QTRY_COMPARE_WITH_TIMEOUT(watcher.Seen(), QStringList{QStringLiteral("TfrmAddUrl")}, ProgramCopy::ProcessTimeoutMs);
        QCOMPARE(lines, QStringList{address});
    } else {
        QCOMPARE(window.eUrl->text(), address);
    }
}

void tst_AddressHandOver::singleModePutsTheFirstVideoAddressIntoEUrl()
{
    TfrmMain &window = m_harness->Window();
    window.eUrl->setText(QStringLiteral("typed before"));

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

    HandOver({FirstVideo, NotAVideo, SecondVideo, FirstVideo});

    QTRY_COMPARE_WITH_TIMEOUT(watcher.Seen(), QStringList{QStringLiteral("TfrmAddUrl")}, ProgramCopy::ProcessTimeoutMs);
    QCOMPARE(lines, (QStringList{FirstVideo, SecondVideo}));
}

void tst_AddressHandOver::batchModeAddsToTheOpenAddUrls()
{
    TfrmMain &window = BatchModeWindow();
    ModalWatcher watcher;
    QStringList lines;
    watcher.Then([this, &lines](QDialog &dialog) {
        auto &addUrl = static_cast<TfrmAddUrl &>(dialog);
        addUrl.AddLines({FirstVideo});
        HandOver({FirstVideo, SecondVideo});
        QTRY_COMPARE_WITH_TIMEOUT(addUrl.Lines().size(), 2, ProgramCopy::ProcessTimeoutMs);
        lines = addUrl.Lines();
        dialog.reject();
    });

    window.bAddUrl->click();

    QCOMPARE(watcher.Seen(), QStringList{QStringLiteral("TfrmAddUrl")});
    QCOMPARE(lines, (QStringList{FirstVideo, SecondVideo}));
}

void tst_AddressHandOver::batchModeWaitsForAnotherModalWindowToClose()
{
    TfrmMain &window = BatchModeWindow();
    ModalWatcher watcher;
    QStringList lines;
    watcher.Then([this](QDialog &about) {
        HandOver({SecondVideo});
        about.reject();
    });
    watcher.Then(TakeLines(lines));

    window.About1->trigger();

    QTRY_COMPARE_WITH_TIMEOUT(watcher.Seen().size(), 2, ProgramCopy::ProcessTimeoutMs);
    QCOMPARE(watcher.Seen(), (QStringList{QStringLiteral("TfrmAbout"), QStringLiteral("TfrmAddUrl")}));
    QCOMPARE(lines, QStringList{SecondVideo});
}

QTEST_MAIN(tst_AddressHandOver)
#include "tst_AddressHandOver.moc"
