/*
 * Drives the main window's Start and Add URLs buttons and checks which prompts appear, which
 * dialogs open and which addresses reach the download window. Each test builds a
 * MainWindowHarness, fills the fields and sets up a ModalWatcher before the click, because a modal
 * dialog keeps the click from returning until something closes it. The harness plays the user's
 * part with queued yes/no answers, and it records the prompts shown and the origins asked for
 * cookies.
 */
#include "support/MainWindowHarness.h"
#include "support/ModalWatcher.h"
#include "net/LocalText.h"
#include "ui/TfrmAddUrl.h"
#include "ui/TfrmDownload.h"
#include "ui/TfrmMain.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

const QString Watch = QStringLiteral("http://www.youtube.com/watch?v=AbC");
const QString ExampleHint = QStringLiteral("Please enter the url like http://www.youtube.com/watch?v=dQw4w9WgXcQ");

// The path goes in front unchanged, so an empty folder gives a question that begins with the
// comma. The tests compare the whole text, line break included.
QString FolderQuestion(const QString &folder)
{
    return folder + QStringLiteral(",the output folder does not exist.\r\ncreates a new directory?");
}

// Takes the download window's list and closes the window.
ModalWatcher::Action ReadUrlList(QStringList &urlList)
{
    // The list is held by reference and filled only when the dialog opens, so the caller's list
    // must still exist then. It stays empty when no download window opens.
    return [&urlList](QDialog &dialog) {
        for (const std::string &url : qobject_cast<TfrmDownload *>(&dialog)->FUrlList)
            urlList.append(ToWidgetText(url));
        // Ends the dialog's modal loop, so that the click that opened it can return.
        dialog.reject();
    };
}

// Fills the Add URLs dialog and confirms it.
ModalWatcher::Action AddLines(const QString &memoText)
{
    // The text is copied into the action, which runs long after AddLines has returned.
    return [memoText](QDialog &dialog) {
        auto *addUrl = qobject_cast<TfrmAddUrl *>(&dialog);
        addUrl->Memo1->setPlainText(memoText);
        QTest::mouseClick(addUrl->bAdd, Qt::LeftButton);
    };
}

} // namespace

class tst_JobSubmission : public QObject
{
    Q_OBJECT

private slots:
    void startChecksInOrder_data();
    void startChecksInOrder();
    void startInCacheLinkModeSkipsTheFolder();
    void returnInTheAddressFieldStarts_data();
    void returnInTheAddressFieldStarts();
    void uncreatableFolder_data();
    void uncreatableFolder();
    void addUrlsWithMissingFolderAnsweredNoOpensNothing();
    void addUrlsListKeepsBlankLines();
    void cancelledAddUrlsCapturesNoCookie();
    void visitorCookieCapturedOnce_data();
    void visitorCookieCapturedOnce();
};

// Rows with two things wrong at once, such as an empty address and a missing folder, fix the order
// of the checks: the one expected prompt tells which check came first.
void tst_JobSubmission::startChecksInOrder_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("folder"); // under the temporary folder; "videos" exists
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<QString>("prompt"); // the one prompt shown, "<question>" for the folder's
    QTest::addColumn<QStringList>("urlList"); // empty when no download window opens

    const QString nested = QStringLiteral("new/nested/deeper");
    const QString question = QStringLiteral("<question>");
    QTest::newRow("empty address before a missing folder")
        << QString() << nested << QList<bool>{} << QStringLiteral("Please enter video URL!") << QStringList{};
    // Three blanks do not count as empty: the example hint is expected, not the request to enter
    // an address.
    QTest::newRow("blanks only are judged by the rule")
        << QStringLiteral("   ") << QStringLiteral("videos") << QList<bool>{} << ExampleHint << QStringList{};
    // The folder is missing as well, yet only the address hint is expected, so the address is
    // judged before the folder question.
    QTest::newRow("text that is no web address")
        << QStringLiteral("www.example.com/watch?v=AbC") << nested << QList<bool>{} << ExampleHint << QStringList{};
    QTest::newRow("site address the rules refuse")
        << QStringLiteral("http://www.youtube.com/user/someone") << nested << QList<bool>{} << ExampleHint
        << QStringList{};
    // An address on another site goes into the list unchanged and without a prompt.
    QTest::newRow("any other web page") << QStringLiteral("https://example.com/films/clip?id=AbC")
                                        << QStringLiteral("videos") << QList<bool>{} << QString()
                                        << QStringList{QStringLiteral("https://example.com/films/clip?id=AbC")};
    QTest::newRow("existing folder") << Watch << QStringLiteral("videos") << QList<bool>{} << QString()
                                     << QStringList{Watch};
    // The typed watch#!v=AbC must arrive as watch?v=AbC, the form that Watch has.
    QTest::newRow("address normalised") << QStringLiteral("http://www.youtube.com/watch#!v=AbC")
                                        << QStringLiteral("videos") << QList<bool>{} << QString()
                                        << QStringList{Watch};
    QTest::newRow("missing folder, No") << Watch << nested << QList<bool>{false} << question << QStringList{};
    // None of the three levels new, nested and deeper exists beforehand, so Yes has to create all
    // of them.
    QTest::newRow("missing folder, Yes creates the whole path")
        << Watch << nested << QList<bool>{true} << question << QStringList{Watch};
}

void tst_JobSubmission::startChecksInOrder()
{
    QFETCH(QString, url);
    QFETCH(QString, folder);
    QFETCH(QList<bool>, answers);
    QFETCH(QString, prompt);
    QFETCH(QStringList, urlList);

    MainWindowHarness harness;
    QVERIFY(QDir(harness.Folder()).mkdir(QStringLiteral("videos")));
    // The names are joined without a separator, so Folder() has to end in a slash.
    const QString path = harness.Folder() + folder;
    // Queued before the click, because the question is asked and answered while the click is being
    // handled.
    for (bool answer : answers)
        harness.prompts.yesNoAnswers.enqueue(answer);
    TfrmMain &window = harness.Window();
    window.eUrl->setText(url);
    window.eOutputFolder->setText(path);
    ModalWatcher watcher;
    QStringList submitted;
    watcher.Then(ReadUrlList(submitted));

    QTest::mouseClick(window.bStart, Qt::LeftButton);

    // The data rows can't hold the question itself, since the temporary folder's path is known
    // only here; the mark <question> is replaced with the text for the real path.
    const QStringList expectedPrompts =
        prompt.isEmpty() ? QStringList{} : QStringList{prompt == QStringLiteral("<question>") ? FolderQuestion(path) : prompt};
    QCOMPARE(harness.prompts.Texts(), expectedPrompts);
    for (const ScriptedPrompts::Shown &shown : harness.prompts.shown) {
        QCOMPARE(shown.caption, QStringLiteral("Quillmark"));
        QCOMPARE(shown.icon, PromptService::Icon::Information);
        if (shown.kind == QStringLiteral("question"))
            QVERIFY(shown.yesIsDefault);
    }
    QCOMPARE(submitted, urlList);
    // The path is a folder afterwards in two cases: it was videos from the start, or the question
    // was answered Yes. A No gives {false} and an unasked question gives an empty list, and
    // neither equals {true}.
    QCOMPARE(QFileInfo(path).isDir(), folder == QStringLiteral("videos") || answers == QList<bool>{true});
}

void tst_JobSubmission::startInCacheLinkModeSkipsTheFolder()
{
    MainWindowHarness harness;
    TfrmMain &window = harness.Window();
    window.suiRadioButton2->click();
    window.eOutputFolder->setText(harness.Folder() + QStringLiteral("missing"));
    window.eUrl->setText(Watch);
    ModalWatcher watcher;
    // A start value other than the expected empty text makes the last comparison fail if the
    // action never runs.
    QString folderEditWhileOpen = QStringLiteral("unset");
    watcher.Then([&window, &folderEditWhileOpen](QDialog &dialog) {
        // Read while the download window is open, since the field's content at that moment is what
        // counts. It must be empty by then, although a missing folder was typed in before Start.
        folderEditWhileOpen = window.eOutputFolder->text();
        dialog.reject();
    });

    QTest::mouseClick(window.bStart, Qt::LeftButton);

    QVERIFY(harness.prompts.shown.isEmpty());
    QCOMPARE(watcher.Seen(), QStringList{QStringLiteral("TfrmDownload")});
    QCOMPARE(folderEditWhileOpen, QString());
}

void tst_JobSubmission::uncreatableFolder_data()
{
    QTest::addColumn<bool>("addUrls");
    QTest::addColumn<QString>("folder"); // under the temporary folder, where "file" is a file
    QTest::addColumn<QString>("report");  // shown after the question, in both handlers

    QTest::newRow("Start, folder under a file") << false << QStringLiteral("file/sub") << QStringLiteral("Cannot create <folder>.");
    QTest::newRow("Start, empty folder") << false << QString() << QStringLiteral("Unable to create directory.");
    QTest::newRow("Add URLs, folder under a file")
        << true << QStringLiteral("file/sub") << QStringLiteral("Cannot create <folder>.");
    QTest::newRow("Add URLs, empty folder") << true << QString() << QStringLiteral("Unable to create directory.");
}

void tst_JobSubmission::uncreatableFolder()
{
    QFETCH(bool, addUrls);
    QFETCH(QString, folder);
    QFETCH(QString, report);

    // The Add URLs rows start with Switch Mode=1, the mode in which the tests use bAddUrl and
    // eOutputFolder1; the Start rows begin with no settings.
    MainWindowHarness harness(addUrls ? QByteArray("[Mode]\nSwitch Mode=1\n") : QByteArray());
    // A plain file in the place of a parent folder makes file/sub impossible to create, whatever
    // rights the user running the test has.
    QFile file(harness.Folder() + QStringLiteral("file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // An empty folder has to stay an empty path. Joined to Folder() it would name the temporary
    // folder, which exists and would raise no question.
    const QString path = folder.isEmpty() ? QString() : harness.Folder() + folder;
    // The answer is Yes, so the failure comes from creating the folder and not from a refusal.
    harness.prompts.yesNoAnswers.enqueue(true);
    TfrmMain &window = harness.Window();
    window.eUrl->setText(Watch);
    (addUrls ? window.eOutputFolder1 : window.eOutputFolder)->setText(path);
    ModalWatcher watcher;

    QTest::mouseClick(addUrls ? window.bAddUrl : window.bStart, Qt::LeftButton);

    // The question comes first and the error second. For file/sub the <folder> in the report
    // becomes the full path; the report for an empty folder has no such mark and stays as it is.
    QStringList expected{FolderQuestion(path)};
    if (!report.isEmpty())
        expected.append(QString{report}.replace(QStringLiteral("<folder>"), path));
    QCOMPARE(harness.prompts.Texts(), expected);
    if (!report.isEmpty()) {
        QCOMPARE(harness.prompts.shown.last().caption, QStringLiteral("Quillmark"));
        QCOMPARE(harness.prompts.shown.last().icon, PromptService::Icon::Error);
    }
    // Both buttons must stop at the failed folder: no dialog may open, and no cookie may be asked
    // for.
    QVERIFY(watcher.Seen().isEmpty());
    QVERIFY(harness.cookies.asked.empty());
    // OutputFolder takes the typed path even though the folder could not be made.
    QCOMPARE(ToWidgetText(window.OutputFolder), path);
}

void tst_JobSubmission::addUrlsWithMissingFolderAnsweredNoOpensNothing()
{
    MainWindowHarness harness("[Mode]\nSwitch Mode=1\n");
    TfrmMain &window = harness.Window();
    const QString path = harness.Folder() + QStringLiteral("missing");
    window.eOutputFolder1->setText(path);
    ModalWatcher watcher;

    // No answer has been queued, and the folder must still be missing afterwards: the unanswered
    // question counts as No.
    QTest::mouseClick(window.bAddUrl, Qt::LeftButton);

    QCOMPARE(harness.prompts.Texts(), QStringList{FolderQuestion(path)});
    QVERIFY(watcher.Seen().isEmpty());
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(ToWidgetText(window.OutputFolder), path);
}

void tst_JobSubmission::addUrlsListKeepsBlankLines()
{
    MainWindowHarness harness("[Mode]\nSwitch Mode=1\n");
    const QString path = harness.Folder() + QStringLiteral("batch/videos");
    harness.prompts.yesNoAnswers.enqueue(true);
    TfrmMain &window = harness.Window();
    window.eOutputFolder1->setText(path);
    ModalWatcher watcher;
    QStringList submitted;
    const QString other = QStringLiteral("http://www.youtube.com/watch#!v=Other");
    const QString otherSite = QStringLiteral("http://example.com/page");
    // The memo gets four lines: Watch, an empty one, an address with #! and a page on another
    // site. The expected list keeps the empty line as an empty string in second place and rewrites
    // only the third line.
    watcher.Then(AddLines(Watch + QStringLiteral("\n\n") + other + QLatin1Char('\n') + otherSite));
    // Actions are used in the order the dialogs open, so the one for TfrmAddUrl has to be given
    // first.
    watcher.Then(ReadUrlList(submitted));

    QTest::mouseClick(window.bAddUrl, Qt::LeftButton);

    QCOMPARE(watcher.Seen(), (QStringList{QStringLiteral("TfrmAddUrl"), QStringLiteral("TfrmDownload")}));
    const QStringList expected{Watch, QString(), QStringLiteral("http://www.youtube.com/watch?v=Other"), otherSite};
    QCOMPARE(submitted, expected);
    QVERIFY(QFileInfo(path).isDir());
    // Four lines lead to a single cookie request: it is made once for the batch, not once per
    // address.
    QCOMPARE(harness.cookies.asked.size(), std::size_t{1});
}

void tst_JobSubmission::cancelledAddUrlsCapturesNoCookie()
{
    MainWindowHarness harness("[Mode]\nSwitch Mode=1\n");
    TfrmMain &window = harness.Window();
    // The folder field keeps its initial value, for which no question is expected; the empty
    // prompt list below depends on that.
    ModalWatcher watcher;
    watcher.Then([](QDialog &dialog) {
        QTest::mouseClick(qobject_cast<TfrmAddUrl *>(&dialog)->suiButton1, Qt::LeftButton);
    });

    QTest::mouseClick(window.bAddUrl, Qt::LeftButton);

    QCOMPARE(watcher.Seen(), QStringList{QStringLiteral("TfrmAddUrl")});
    // Opening the dialog alone must not ask for a cookie; that may happen only once addresses are
    // confirmed.
    QVERIFY(harness.cookies.asked.empty());
    QVERIFY(harness.prompts.shown.isEmpty());
}

void tst_JobSubmission::returnInTheAddressFieldStarts_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QStringList>("prompts");
    QTest::addColumn<QStringList>("urlList");
    QTest::newRow("an address") << Watch << QStringList() << QStringList{Watch};
    QTest::newRow("nothing typed") << QString() << QStringList{QStringLiteral("Please enter video URL!")} << QStringList();
}

void tst_JobSubmission::returnInTheAddressFieldStarts()
{
    QFETCH(QString, url);
    QFETCH(QStringList, prompts);
    QFETCH(QStringList, urlList);
    MainWindowHarness harness;
    TfrmMain &window = harness.Window();
    window.eUrl->setText(url);
    ModalWatcher watcher;
    QStringList submitted;
    watcher.Then(ReadUrlList(submitted));

    // Return in the field must do what a click on bStart does, including the prompt for an empty
    // address.
    QTest::keyClick(window.eUrl, Qt::Key_Return);

    QCOMPARE(harness.prompts.Texts(), prompts);
    QCOMPARE(submitted, urlList);
}

void tst_JobSubmission::visitorCookieCapturedOnce_data()
{
    QTest::addColumn<QString>("cookies");
    QTest::addColumn<bool>("found");

    QTest::newRow("first cookie") << QStringLiteral("VISITOR_INFO1_LIVE=abc; PREF=f1=50000000") << true;
    // VISITOR_INFO1_LIVE must be found wherever it stands in the cookie text, not only at the
    // start.
    QTest::newRow("not the first cookie") << QStringLiteral("PREF=f1=50000000; VISITOR_INFO1_LIVE=abc; YSC=x") << true;
    QTest::newRow("none") << QStringLiteral("PREF=f1=50000000; YSC=x") << false;
}

void tst_JobSubmission::visitorCookieCapturedOnce()
{
    QFETCH(QString, cookies);
    QFETCH(bool, found);

    MainWindowHarness harness;
    harness.cookies.answer = ToBytes(cookies);
    TfrmMain &window = harness.Window();
    window.eUrl->setText(Watch);
    // The watcher gets no actions here; only the number of windows it saw matters.
    ModalWatcher watcher;

    QTest::mouseClick(window.bStart, Qt::LeftButton);
    // This answer holds the cookie in every row, but whether it is asked for at all depends on the
    // first one. If the cookie was found then, a second request would show up in the record.
    harness.cookies.answer = "VISITOR_INFO1_LIVE=changed; PREF=1";
    QTest::mouseClick(window.bStart, Qt::LeftButton);

    // Asked again only while the system had none.
    QCOMPARE(watcher.Seen().size(), 2);
    // With the cookie found at the first click one request is expected; without it, two for the
    // same origin.
    const std::vector<std::string> origin(found ? 1 : 2, "http://www.youtube.com");
    QCOMPARE(harness.cookies.asked, origin);
}

QTEST_MAIN(tst_JobSubmission)
#include "tst_JobSubmission.moc"
