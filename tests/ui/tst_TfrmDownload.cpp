/*
 * Tests the download window as the main window creates it: its opening state, texts, stop buttons,
 * progress caption, placement and label layout. Windows come from CreateDownloadWindow with
 * addresses that load nothing, so the tests can set controls directly without a download
 * interfering. Most tests share one harness; those that move the main window or change its font
 * build their own, so the change does not reach the others.
 */
#include "support/MainWindowHarness.h"
#include "ui/TfrmMain.h"
#include "ui/TPercentProgressBar.h"
#include "ui/TfrmDownload.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

class tst_TfrmDownload : public QObject
{
    Q_OBJECT

private slots:
    void showsTheResolutionFace();
    void texts_data();
    void texts();
    void keepsItsOwnCopyOfTheList();
    void stopClosesWithAbort_data();
    void stopClosesWithAbort();
    void progressCaptionIsTheRoundedPercentage_data();
    void progressCaptionIsTheRoundedPercentage();
    void centredOnItsOwner();
    void takesItsOwnersFont();
    void valuesStayClearOfTheirCaptions_data();
    void valuesStayClearOfTheirCaptions();

private:
    MainWindowHarness m_harness;
    // Addresses no site rule takes: the window shows them and loads nothing.
    const std::vector<std::string> urls{"http://127.0.0.1:9/one", "http://127.0.0.1:9/two"};
};

void tst_TfrmDownload::showsTheResolutionFace()
{
    const auto created = m_harness.Window().CreateDownloadWindow(urls);
    TfrmDownload &window = *created;
    // Stale values are set before showing, so the checks below prove that show itself resets them.
    window.eDownloadUrl = "left over";
    window.FStopped = true;
    window.lReceiveSpeed->setText(QStringLiteral("12.0 KB/S"));
    window.show();
    QCOMPARE(window.size(), QSize(268, 129));
    QCOMPARE(window.windowTitle(), QStringLiteral("Quillmark"));
    QVERIFY(window.Panel1->isVisible());
    QVERIFY(!window.Panel2->isVisible());
    QCOMPARE(window.Panel1->geometry(), QRect(0, 0, 268, 129));
    // The hidden panel is larger than the window at this point, since it belongs to the other
    // face.
    QCOMPARE(window.Panel2->geometry(), QRect(0, 0, 353, 199));
    QVERIFY(window.eDownloadUrl.empty());
    QVERIFY(!window.FStopped);
    QVERIFY(window.lReceiveSpeed->text().isEmpty());
    QCOMPARE(window.suiProgressBar1->value(), 0);
}

void tst_TfrmDownload::texts_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("expected");
    // The data function makes the window itself. Each row holds copies of the texts, so they stay
    // valid after the window is gone.
    const auto created = m_harness.Window().CreateDownloadWindow(urls);
    TfrmDownload &window = *created;
    QTest::newRow("Label1") << window.Label1->text() << QStringLiteral("Get html from the URL, please wait...");
    QTest::newRow("bStop") << window.bStop->text() << QStringLiteral("Stop");
    QTest::newRow("suiButton1") << window.suiButton1->text() << QStringLiteral("Stop");
    QTest::newRow("GroupBox1") << window.GroupBox1->title() << QStringLiteral("Details");
    QTest::newRow("Label2") << window.Label2->text() << QStringLiteral("Download Size: ");
    QTest::newRow("Label3") << window.Label3->text() << QStringLiteral("Estimating time remaining: ");
    // The caption holds a character outside ASCII, written here as its UTF-8 bytes.
    QTest::newRow("Label4") << window.Label4->text() << QString::fromUtf8("Download Speed\xef\xbc\x9a");
}

void tst_TfrmDownload::texts()
{
    QFETCH(QString, shown);
    QFETCH(QString, expected);
    QCOMPARE(shown, expected);
}

void tst_TfrmDownload::keepsItsOwnCopyOfTheList()
{
    std::vector<std::string> list = urls;
    const auto created = m_harness.Window().CreateDownloadWindow(list);
    TfrmDownload &window = *created;
    // Emptying the caller's list afterwards must not touch the window's list, which shows that it
    // holds a copy and not a reference.
    list.clear();
    QCOMPARE(window.FUrlList, urls);
}

void tst_TfrmDownload::stopClosesWithAbort_data()
{
    // Chooses which face is up when the click comes, as each face has its own stop button.
    QTest::addColumn<bool>("transferFace");
    QTest::newRow("bStop") << false;
    QTest::newRow("suiButton1") << true;
}

void tst_TfrmDownload::stopClosesWithAbort()
{
    QFETCH(bool, transferFace);
    const auto created = m_harness.Window().CreateDownloadWindow(urls);
    TfrmDownload &window = *created;
    // Runs once exec has started its event loop, because exec blocks and the click must arrive
    // while the window is modal.
    QTimer::singleShot(0, &window, [&] {
        // suiButton1 belongs to the second panel, so that panel is brought up before the click.
        if (transferFace) {
            window.Panel1->hide();
            window.Panel2->show();
        }
        QTest::mouseClick(transferFace ? window.suiButton1 : window.bStop, Qt::LeftButton);
    });
    QCOMPARE(window.exec(), TfrmDownload::mrAbort);
    // Pins the number behind mrAbort as well as the name.
    QCOMPARE(window.result(), 3);
    QVERIFY(!window.isVisible());
}

void tst_TfrmDownload::progressCaptionIsTheRoundedPercentage_data()
{
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("caption");
    QTest::newRow("start") << 100 << 0 << QStringLiteral("0%");
    // 4 of 1000 is 0.4 percent and rounds down, while 5 of 1000 in the next row is exactly 0.5 and
    // rounds up.
    QTest::newRow("just under a half") << 1000 << 4 << QStringLiteral("0%");
    QTest::newRow("a half rounds up") << 1000 << 5 << QStringLiteral("1%");
    QTest::newRow("two thirds") << 3 << 2 << QStringLiteral("67%");
    // 99.6 percent already reads as 100%, so the caption can show it before the end is reached.
    QTest::newRow("nearly done") << 1000 << 996 << QStringLiteral("100%");
    QTest::newRow("done") << 5000000 << 5000000 << QStringLiteral("100%");
}

void tst_TfrmDownload::progressCaptionIsTheRoundedPercentage()
{
    QFETCH(int, maximum);
    QFETCH(int, position);
    QFETCH(QString, caption);
    const auto created = m_harness.Window().CreateDownloadWindow(urls);
    TfrmDownload &window = *created;
    window.show();
    // The maximum goes first, because a Qt progress bar ignores a value outside its current range.
    window.suiProgressBar1->setMaximum(maximum);
    window.suiProgressBar1->setValue(position);
    QVERIFY(window.suiProgressBar1->isTextVisible());
    QCOMPARE(window.suiProgressBar1->text(), caption);
}

void tst_TfrmDownload::centredOnItsOwner()
{
    MainWindowHarness harness;
    TfrmMain &owner = harness.Window();
    // Moving the main window is why this test has a harness of its own.
    owner.setGeometry(100, 80, 600, 400);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    const auto created = owner.CreateDownloadWindow(urls);
    TfrmDownload &window = *created;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Frames are compared, not client areas, so both windows have to be exposed first for their
    // frames to be known.
    const QPoint offset = window.frameGeometry().center() - owner.frameGeometry().center();
    // The horizontal and vertical differences together may come to 2 pixels, which leaves room for
    // rounding when halves are taken.
    QVERIFY2(offset.manhattanLength() <= 2, qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
}

void tst_TfrmDownload::takesItsOwnersFont()
{
    TfrmMain &owner = m_harness.Window();
    const auto created = owner.CreateDownloadWindow(urls);
    TfrmDownload &window = *created;
    // Compares a label in each window, so the font has to have reached the child controls.
    QCOMPARE(window.Label3->font(), owner.Label1->font());
}

void tst_TfrmDownload::valuesStayClearOfTheirCaptions_data()
{
    QTest::addColumn<int>("pointSize");
    // The small size is for captions that leave the values at their designed places, the large one
    // for captions that may push them aside.
    QTest::newRow("narrow font keeps the design places") << 6;
    QTest::newRow("wide font") << 12;
}

void tst_TfrmDownload::valuesStayClearOfTheirCaptions()
{
    QFETCH(int, pointSize);
    MainWindowHarness harness;
    TfrmMain &owner = harness.Window();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(pointSize);
    // Set before the download window is created, since that window takes its font from its owner.
    owner.setFont(font);
    const auto created = owner.CreateDownloadWindow(urls);
    TfrmDownload &window = *created;
    // Each caption with the value beside it and the value's place in the original design.
    const struct
    {
        QLabel *caption;
        QLabel *value;
        QPoint designed;
    } pairs[] = {{window.Label2, window.lReceiveData, {90, 20}},
                 {window.Label3, window.lEstimateTime, {136, 42}},
                 {window.Label4, window.lReceiveSpeed, {104, 64}}};
    for (const auto &pair : pairs) {
        // The right edge is the caption's last pixel column, so a value starting beyond it does
        // not overlap.
        QVERIFY2(pair.value->x() > pair.caption->geometry().right(), qPrintable(pair.caption->text()));
        QCOMPARE(pair.value->y(), pair.designed.y());
        // A value may move only when its caption needs the room. If Label2 ends at 80, its value
        // must stand at exactly (90, 20); if it ends at 95, the value must start beyond 95 and
        // still keep y at 20.
        if (pair.caption->geometry().right() < pair.designed.x())
            QCOMPARE(pair.value->pos(), pair.designed);
    }
}

QTEST_MAIN(tst_TfrmDownload)
#include "tst_TfrmDownload.moc"
