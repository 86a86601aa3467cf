/*
 * Tests the dialog that collects addresses, one per line, in a memo. With the auto copy box
 * checked, text copied to the clipboard is filtered, split and merged into the memo without
 * duplicates; the tests drive this through the real clipboard and read the result with Lines. The
 * dialog is given a bool that sets the box and that a click on the box writes back. Clipboard and
 * prompts outlive a single test, so init clears both.
 */
#include "support/PasteActions.h"
#include "support/ScriptedPrompts.h"
#include "ui/TfrmAddUrl.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Setting the clipboard is all a test does to feed an open dialog, which reacts to the change
// itself.
void Copy(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

} // namespace

class tst_TfrmAddUrl : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void copiesAddLinesWithoutDuplicates_data();
    void copiesAddLinesWithoutDuplicates();
    void rejectedTextsAddNothing_data();
    void rejectedTextsAddNothing();
    void uncheckedBoxAddsNothing();
    void openingTakesTheClipboardWhenChecked_data();
    void openingTakesTheClipboardWhenChecked();
    void closedDialogNoLongerListens();
    void linesOfTheMemo_data();
    void linesOfTheMemo();
    void addWithEmptyMemoShowsMessage();
    void addWithBlankOnlyMemoAccepts_data();
    void addWithBlankOnlyMemoAccepts();
    void boxClickWritesAutoCopyEvenOnCancel_data();
    void boxClickWritesAutoCopyEvenOnCancel();
    void pasteInsertsPlainText_data();
    void pasteInsertsPlainText();
    void face();

private:
    ScriptedPrompts prompts;
};

void tst_TfrmAddUrl::init()
{
    // Messages left by an earlier test would spoil the counts, and leftover clipboard text would
    // be taken by the next dialog opened with the box checked.
    prompts.shown.clear();
    QGuiApplication::clipboard()->clear();
}

void tst_TfrmAddUrl::copiesAddLinesWithoutDuplicates_data()
{
    // The typed text is put in the memo first, then the copies reach the clipboard one after
    // another, and expected is what Lines gives at the end.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("copies");
    QTest::addColumn<QStringList>("expected");

    const QString watch = QStringLiteral("http://www.youtube.com/watch?v=AbC");
    QTest::newRow("same address twice") << QString() << QStringList{watch, watch} << QStringList{watch};
    // Case is ignored when comparing, and the spelling that came first stays.
    QTest::newRow("capitals then small letters keep the first")
        << QString() << QStringList{watch, watch.toUpper(), watch.toLower()} << QStringList{watch};
    QTest::newRow("copy of a typed line keeps the typed one")
        << QStringLiteral("HTTP://www.youtube.com/watch?v=abc") << QStringList{watch}
        << QStringList{QStringLiteral("HTTP://www.youtube.com/watch?v=abc")};
    // The matching line keeps both its place and its spelling: b.com is neither moved to the end
    // nor replaced by B.COM.
    QTest::newRow("copy of a middle line")
        << QStringLiteral("a.com\nb.com\nc.com") << QStringList{QStringLiteral("B.COM")}
        << QStringList{QStringLiteral("a.com"), QStringLiteral("b.com"), QStringLiteral("c.com")};
    // An accepted copy cleans the whole memo, not just its own line. A.COM/1 repeats the first
    // line and the last two repeat b.com/2, so two lines remain before c.com/3 is added.
    QTest::newRow("typed duplicates go at the next copy")
        << QStringLiteral("a.com/1\nb.com/2\nA.COM/1\nb.com/2\nB.com/2") << QStringList{QStringLiteral("c.com/3")}
        << QStringList{QStringLiteral("a.com/1"), QStringLiteral("b.com/2"), QStringLiteral("c.com/3")};
    // Empty lines count as duplicates of each other. The memo reads a.com, empty, empty, b.com,
    // empty, and only the first empty line is left.
    QTest::newRow("repeated empty lines keep the first")
        << QStringLiteral("a.com\n\n\nb.com\n\n") << QStringList{QStringLiteral("c.com")}
        << QStringList{QStringLiteral("a.com"), QString(), QStringLiteral("b.com"), QStringLiteral("c.com")};
    // Case is folded for ASCII letters only, so these two addresses, which differ in the case of
    // one accented letter, both stay.
    QTest::newRow("letters beyond ASCII compare exactly")
        << QStringLiteral("http://x.com/\u00e9") << QStringList{QStringLiteral("http://x.com/\u00c9")}
        << QStringList{QStringLiteral("http://x.com/\u00e9"), QStringLiteral("http://x.com/\u00c9")};
    QTest::newRow("blanks and control characters trimmed")
        << QString() << QStringList{QStringLiteral(" \t\r\nhttp://a.com/v \r\n")}
        << QStringList{QStringLiteral("http://a.com/v")};
    // Each line of a copied text is compared on its own: two are added, while Z.COM is dropped
    // because z.com is already there.
    QTest::newRow("line breaks inside add several lines")
        << QStringLiteral("z.com") << QStringList{QStringLiteral("a.com/1\r\nb.com/2\nZ.COM")}
        << QStringList{QStringLiteral("z.com"), QStringLiteral("a.com/1"), QStringLiteral("b.com/2")};
    // The text is not checked for being an address, and the words around it are kept.
    QTest::newRow("any text holding .com")
        << QString() << QStringList{QStringLiteral("see www.example.com soon")}
        << QStringList{QStringLiteral("see www.example.com soon")};
}

void tst_TfrmAddUrl::copiesAddLinesWithoutDuplicates()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, copies);
    QFETCH(QStringList, expected);
    // Declared before the dialog, so it outlives the dialog that writes to it.
    bool autoCopy = true;
    TfrmAddUrl dialog(nullptr, autoCopy, prompts);
    dialog.show();
    // Filled before the first copy. The clipboard is still empty when the dialog opens, so opening
    // adds nothing.
    dialog.Memo1->setPlainText(typed);
    for (const QString &text : copies)
        Copy(text);
    QCOMPARE(dialog.Lines(), expected);
}

void tst_TfrmAddUrl::rejectedTextsAddNothing_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("cache server") << QStringLiteral("http://cache.googlevideo.com/get_video?id=1");
    // The leading blanks and capitals show that neither gets a cache address past the filter.
    QTest::newRow("cache server in capitals") << QStringLiteral("  HTTP://CACHE.GOOGLEVIDEO.COM/get_video?id=1");
    QTest::newRow("no .com") << QStringLiteral("http://www.example.org/watch?v=1");
    QTest::newRow("empty") << QString();
}

void tst_TfrmAddUrl::rejectedTextsAddNothing()
{
    QFETCH(QString, text);
    bool autoCopy = true;
    TfrmAddUrl dialog(nullptr, autoCopy, prompts);
    // The memo starts with a duplicate on purpose: a rejected copy must leave even that alone,
    // since removing duplicates belongs to accepted copies.
    dialog.Memo1->setPlainText(QStringLiteral("a.com\na.com"));
    Copy(text);
    QCOMPARE(dialog.Memo1->toPlainText(), QStringLiteral("a.com\na.com"));
}

void tst_TfrmAddUrl::uncheckedBoxAddsNothing()
{
    bool autoCopy = false;
    TfrmAddUrl dialog(nullptr, autoCopy, prompts);
    dialog.show();
    Copy(QStringLiteral("http://www.youtube.com/watch?v=1"));
    QVERIFY(dialog.Lines().isEmpty());
}

void tst_TfrmAddUrl::openingTakesTheClipboardWhenChecked_data()
{
    QTest::addColumn<bool>("autoCopy");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("checked") << true << QStringList{QStringLiteral("http://www.youtube.com/watch?v=1")};
    QTest::newRow("unchecked") << false << QStringList();
}

void tst_TfrmAddUrl::openingTakesTheClipboardWhenChecked()
{
    QFETCH(bool, autoCopy);
    QFETCH(QStringList, expected);
    // Copied before the dialog exists and read without showing it, so the text must have been
    // taken during construction.
    Copy(QStringLiteral("http://www.youtube.com/watch?v=1"));
    TfrmAddUrl dialog(nullptr, autoCopy, prompts);
    QCOMPARE(dialog.cbAutoCopy->isChecked(), autoCopy);
    QCOMPARE(dialog.Lines(), expected);
}

void tst_TfrmAddUrl::closedDialogNoLongerListens()
{
    bool autoCopy = true;
    TfrmAddUrl dialog(nullptr, autoCopy, prompts);
    dialog.show();
    // This is the Cancel button. The dialog object lives on after it, so it is the closing that
    // must stop the listening.
    QTest::mouseClick(dialog.suiButton1, Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    Copy(QStringLiteral("http://www.youtube.com/watch?v=1"));
    QVERIFY(dialog.Lines().isEmpty());
}

void tst_TfrmAddUrl::linesOfTheMemo_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("one line") << QStringLiteral("a") << QStringList{QStringLiteral("a")};
    QTest::newRow("closing line break opens no line") << QStringLiteral("a\n") << QStringList{QStringLiteral("a")};
    // A line break ends a line and does not start another. The text therefore gives a, an empty
    // line, b with its leading blank, and one more empty line, not two.
    QTest::newRow("blank lines kept")
        << QStringLiteral("a\n\n b\n\n") << QStringList{QStringLiteral("a"), QString(), QStringLiteral(" b"), QString()};
    // One break closes one empty line, whereas an empty memo has no lines at all.
    QTest::newRow("a single line break") << QStringLiteral("\n") << QStringList{QString()};
}

void tst_TfrmAddUrl::linesOfTheMemo()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    // With the box off the clipboard plays no part, so the memo holds exactly the given text.
    bool autoCopy = false;
    TfrmAddUrl dialog(nullptr, autoCopy, prompts);
    dialog.Memo1->setPlainText(text);
    QCOMPARE(dialog.Lines(), expected);
}

void tst_TfrmAddUrl::addWithEmptyMemoShowsMessage()
{
    bool autoCopy = false;
    TfrmAddUrl dialog(nullptr, autoCopy, prompts);
    dialog.show();
    QTest::mouseClick(dialog.bAdd, Qt::LeftButton);
    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(prompts.shown[0].kind, QStringLiteral("message"));
    QCOMPARE(prompts.shown[0].caption, QStringLiteral("Quillmark"));
    QCOMPARE(prompts.shown[0].text, QStringLiteral("Please enter video URL!"));
    QCOMPARE(prompts.shown[0].icon, PromptService::Icon::Information);
    // The message does not close the dialog, so the user can go on typing.
    QVERIFY(dialog.isVisible());
}

void tst_TfrmAddUrl::addWithBlankOnlyMemoAccepts_data()
{
    QTest::addColumn<QString>("text");
    // Only a memo without a single character is refused. A blank or a line break counts as
    // content, so the dialog is accepted without a message.
    QTest::newRow("blank") << QStringLiteral(" ");
    QTest::newRow("line break") << QStringLiteral("\n");
    QTest::newRow("address") << QStringLiteral("http://www.youtube.com/watch?v=1");
}

void tst_TfrmAddUrl::addWithBlankOnlyMemoAccepts()
{
    QFETCH(QString, text);
    bool autoCopy = false;
    TfrmAddUrl dialog(nullptr, autoCopy, prompts);
    dialog.show();
    dialog.Memo1->setPlainText(text);
    QTest::mouseClick(dialog.bAdd, Qt::LeftButton);
    QVERIFY(prompts.shown.isEmpty());
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void tst_TfrmAddUrl::boxClickWritesAutoCopyEvenOnCancel_data()
{
    QTest::addColumn<bool>("before");
    QTest::newRow("off to on") << false;
    QTest::newRow("on to off") << true;
}

void tst_TfrmAddUrl::boxClickWritesAutoCopyEvenOnCancel()
{
    QFETCH(bool, before);
    bool autoCopy = before;
    TfrmAddUrl dialog(nullptr, autoCopy, prompts);
    dialog.show();
    QTest::mouseClick(dialog.cbAutoCopy, Qt::LeftButton, {}, dialog.cbAutoCopy->rect().center());
    // The caller's bool changes at the click, before the dialog is closed.
    QCOMPARE(autoCopy, !before);
    QTest::mouseClick(dialog.suiButton1, Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // Cancelling does not take the change back.
    QCOMPARE(autoCopy, !before);
}

void tst_TfrmAddUrl::pasteInsertsPlainText_data()
{
    QTest::addColumn<bool>("dataMissing");
    QTest::addColumn<bool>("withMenu");
    QTest::addColumn<QString>("expected");
    // The memo's a.com followed by the copied text, whose leading line break starts the second
    // line.
    const QString pasted = QStringLiteral("a.com\nx.com\ny.com");
    QTest::newRow("keys") << false << false << pasted;
    QTest::newRow("context menu") << false << true << pasted;
    // The clipboard's owner has gone: Qt's own paste crashes on such data.
    QTest::newRow("data missing, keys") << true << false << QStringLiteral("a.com");
    QTest::newRow("data missing, context menu") << true << true << QStringLiteral("a.com");
}

void tst_TfrmAddUrl::pasteInsertsPlainText()
{
    QFETCH(bool, dataMissing);
    QFETCH(bool, withMenu);
    QFETCH(QString, expected);
    bool autoCopy = false;
    TfrmAddUrl dialog(nullptr, autoCopy, prompts);
    dialog.show();
    dialog.Memo1->setPlainText(QStringLiteral("a.com"));
    // Setting the text leaves the cursor at the start, where the paste would come before a.com.
    dialog.Memo1->moveCursor(QTextCursor::End);
    if (dataMissing) {
        ClearClipboardData();
    } else {
        auto *data = new QMimeData;
        data->setText(QStringLiteral("\nx.com\ny.com"));
        // The rich form says something different from the plain one, so its text would show up in
        // the memo if it were preferred.
        data->setHtml(QStringLiteral("<b>bold</b>"));
        // The clipboard takes ownership of the data, so it is not deleted here.
        QGuiApplication::clipboard()->setMimeData(data);
    }

    // The helper's result has to follow the data: pasting from the menu succeeds with text on the
    // clipboard and not when its data is missing.
    if (withMenu)
        QCOMPARE(PasteWithContextMenu(dialog.Memo1->viewport()), !dataMissing);
    else
        PasteWithKeys(dialog.Memo1);

    QCOMPARE(dialog.Memo1->toPlainText(), expected);
}

void tst_TfrmAddUrl::face()
{
    bool autoCopy = false;
    TfrmAddUrl dialog(nullptr, autoCopy, prompts);
    dialog.show();
    // Pins the wording and the sizes of the design; a deliberate change to the dialog must be
    // repeated here.
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Add URLs"));
    QCOMPARE(dialog.size(), QSize(392, 258));
    QCOMPARE(dialog.Label1->text(), QStringLiteral("Input URLs (1 line - 1 URL)"));
    QCOMPARE(dialog.cbAutoCopy->text(), QStringLiteral("Enable auto copy from clipboard"));
    QCOMPARE(dialog.bAdd->text(), QStringLiteral("Add"));
    QCOMPARE(dialog.suiButton1->text(), QStringLiteral("Cancel"));
    QCOMPARE(dialog.Memo1->geometry(), QRect(8, 27, 374, 159));
}

QTEST_MAIN(tst_TfrmAddUrl)
#include "tst_TfrmAddUrl.moc"

