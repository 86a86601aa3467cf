/*
 * Checks the about dialog: its link, version line, OK button and fixed layout. Every test builds
 * its own dialog with a ScriptedPrompts object, which records requests such as opening an address
 * so that they can be compared afterwards.
 */
#include "core/SiteConstants.h"
#include "support/ScriptedPrompts.h"
#include "ui/TfrmAbout.h"

#include <QDate>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace {

// The length is passed on because a string_view need not end in a null character.
QString Text(std::string_view bytes)
{
    return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
}

} // namespace

class tst_TfrmAbout : public QObject
{
    Q_OBJECT

private slots:
    void linkShowsMakerSiteButOpensHomePage();
    void versionLineEndsInTheBuildDate();
    void okCloses();
    void face();
};

// The label's text and the address it opens are two different constants, so changing one must not
// change the other.
void tst_TfrmAbout::linkShowsMakerSiteButOpensHomePage()
{
    ScriptedPrompts prompts;
    TfrmAbout dialog(nullptr, prompts);
    dialog.show();
    QCOMPARE(dialog.lbEAddress->text(), Text(MakerSiteUrl));
    QTest::mouseClick(dialog.lbEAddress, Qt::LeftButton);
    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(prompts.shown[0].kind, QStringLiteral("open"));
    QCOMPARE(prompts.shown[0].text, Text(HomePageUrl));
}

void tst_TfrmAbout::versionLineEndsInTheBuildDate()
{
    ScriptedPrompts prompts;
    TfrmAbout dialog(nullptr, prompts);
    // The anchors and the two blanks before Build fix the whole line, and the eight digits are
    // captured for the date check.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^Version: 1\\.0\\.0  Build (\\d{8})$")).match(dialog.Label2->text());
    QVERIFY2(match.hasMatch(), qPrintable(dialog.Label2->text()));
    // Eight digits alone are not enough: 20240230 passes the pattern but is no calendar date.
    QVERIFY(QDate::fromString(match.captured(1), QStringLiteral("yyyyMMdd")).isValid());
}

void tst_TfrmAbout::okCloses()
{
    ScriptedPrompts prompts;
    TfrmAbout dialog(nullptr, prompts);
    dialog.show();
    QTest::mouseClick(dialog.bOK, Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(prompts.shown.isEmpty());
}

void tst_TfrmAbout::face()
{
    ScriptedPrompts prompts;
    TfrmAbout dialog(nullptr, prompts);
    dialog.show();
    // These values pin the visible design, so a deliberate change of layout or wording has to be
    // made here too.
    QCOMPARE(dialog.windowTitle(), QStringLiteral("About Quillmark"));
    QCOMPARE(dialog.size(), QSize(360, 249));
    QCOMPARE(dialog.Label1->text(), QStringLiteral("Quillmark"));
    QCOMPARE(dialog.bOK->text(), QStringLiteral("&OK"));
    QCOMPARE(dialog.bOK->geometry(), QRect(260, 211, 79, 23));
    // Both pictures are drawn: the banner is opaque all over, the icon in its middle.
    QCOMPARE(dialog.Image2->pixmap().toImage().pixelColor(180, 25).alpha(), 255);
    QCOMPARE(dialog.Image1->pixmap().toImage().pixelColor(16, 16).alpha(), 255);
}

QTEST_MAIN(tst_TfrmAbout)
#include "tst_TfrmAbout.moc"
