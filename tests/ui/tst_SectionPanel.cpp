/*
 * Checks how the two time fields become a section, first on a bare panel through Read, then
 * through the main window's Start button. Read hands back an error text and an optional section,
 * and the table of fields covers both. The second test shows that a refused pair stops Start with
 * a message before any request reaches the server.
 */
#include "support/MainWindowHarness.h"
#include "ui/SectionPanel.h"
#include "ui/TfrmMain.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// From and To of single mode: the panel a button opens, and what Start makes of them.
class tst_SectionPanel final : public QObject
{
    Q_OBJECT

private slots:
    void fieldsReadAsASection_data();
    void fieldsReadAsASection();
    void buttonOpensThePanelAndStartRefusesABadSection();
};

void tst_SectionPanel::fieldsReadAsASection_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // Refused rows leave it empty as well, since they give an error and no section; the refused
    // column tells them from the whole video.
    QTest::addColumn<QString>("label"); // of the section read; empty: the whole video
    QTest::addColumn<bool>("refused");

    QTest::newRow("both empty: the whole video") << QString() << QString() << QString() << false;
    QTest::newRow("minutes") << QStringLiteral("1:02") << QStringLiteral("1:05") << QStringLiteral("1m02s-1m05s") << false;
    QTest::newRow("To empty: to the end") << QStringLiteral(" 1:02:10 ") << QString() << QStringLiteral("1h02m10s-end") << false;
    // 90 seconds read as 1 minute 30, and the missing From is written as 0m00s, whereas a missing
    // To is written as "end".
    QTest::newRow("From empty: from the start") << QString() << QStringLiteral("90") << QStringLiteral("0m00s-1m30s") << false;
    QTest::newRow("To before From") << QStringLiteral("2:00") << QStringLiteral("1:00") << QString() << true;
    QTest::newRow("a dash in a field") << QStringLiteral("1-2") << QString() << QString() << true;
    QTest::newRow("words") << QStringLiteral("soon") << QString() << QString() << true;
}

void tst_SectionPanel::fieldsReadAsASection()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, label);
    QFETCH(bool, refused);
    QWidget window;
    SectionPanel panel(&window);
    panel.eFrom->setText(from);
    panel.eTo->setText(to);

    const SectionPanel::Reading reading = panel.Read();

    QCOMPARE(!reading.error.isEmpty(), refused);
    QCOMPARE(reading.section ? QString::fromStdString(TimeSectionLabel(*reading.section)) : QString(), label);
}

void tst_SectionPanel::buttonOpensThePanelAndStartRefusesABadSection()
{
    MainWindowHarness harness;
    TfrmMain &window = harness.Window();
    QVERIFY(!window.pSection->isVisible());
    window.bSection->click();
    QTRY_VERIFY_WITH_TIMEOUT(window.pSection->isVisible(), 5000);
    window.pSection->eFrom->setText(QStringLiteral("2:00"));
    window.pSection->eTo->setText(QStringLiteral("1:00"));
    // The fields count even while the panel is hidden, so Start has to refuse a pair that is out
    // of sight.
    window.pSection->hide();
    window.eUrl->setText(QStringLiteral("http://www.youtube.com/watch?v=one"));
    window.eOutputFolder->setText(harness.Folder());

    window.bStart->click();

    QCOMPARE(harness.prompts.Texts(),
             QStringList{QStringLiteral("Please enter From and To as [h:]mm:ss or as seconds, To after From")});
    QVERIFY(harness.server.requests().empty());
}

QTEST_MAIN(tst_SectionPanel)
#include "tst_SectionPanel.moc"
