/*
 * Drives a login dialog with simulated keys, clicks and pastes, then checks its messages, result
 * and look. The tests build their own ScriptedPrompts and pass it to TfrmLogin, so messages raised
 * by the dialog can be read back from prompts.shown. The prompts object is declared before the
 * dialog and is therefore destroyed after it.
 */
#include "support/PasteActions.h"
#include "support/ScriptedPrompts.h"
#include "ui/TfrmLogin.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

class tst_TfrmLogin : public QObject
{
    Q_OBJECT

private slots:
    void okChecksUsernameBeforePassword_data();
    void okChecksUsernameBeforePassword();
    void cancelClosesWithoutChecks();
    void pasteKeepsTheFirstLine();
    void face();
};

void tst_TfrmLogin::okChecksUsernameBeforePassword_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("accepted");

    const QString noUser = QStringLiteral("Please enter Username.");
    const QString noPassword = QStringLiteral("Please enter Password.");
    // With both edits empty only the username message is expected, so the check stops at the first
    // missing value.
    QTest::newRow("both empty") << QString() << QString() << QStringList{noUser} << false;
    QTest::newRow("no username") << QString() << QStringLiteral("secret") << QStringList{noUser} << false;
    QTest::newRow("no password") << QStringLiteral("alice") << QString() << QStringList{noPassword} << false;
    // Blanks are not trimmed before the check: one space is enough for a username.
    QTest::newRow("blanks count as entered") << QStringLiteral(" ") << QStringLiteral("  ") << QStringList() << true;
    QTest::newRow("both given") << QStringLiteral("alice") << QStringLiteral("secret") << QStringList() << true;
}

void tst_TfrmLogin::okChecksUsernameBeforePassword()
{
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(QStringList, messages);
    QFETCH(bool, accepted);

    ScriptedPrompts prompts;
    TfrmLogin dialog(nullptr, prompts);
    dialog.show();
    QTest::keyClicks(dialog.eUsername, username);
    QTest::keyClicks(dialog.ePassword, password);
    QTest::mouseClick(dialog.bOK, Qt::LeftButton);

    // Comparing the whole list also fixes the number of messages; accepted rows expect none, so
    // the loop below then runs zero times.
    QCOMPARE(prompts.Texts(), messages);
    for (const ScriptedPrompts::Shown &shown : std::as_const(prompts.shown)) {
        QCOMPARE(shown.kind, QStringLiteral("message"));
        QCOMPARE(shown.caption, QStringLiteral("Quillmark"));
        QCOMPARE(shown.icon, PromptService::Icon::Information);
    }
    // Rejected is also the result of a dialog that was never closed, so visibility is what tells a
    // refused OK from a cancel.
    QCOMPARE(dialog.isVisible(), !accepted);
    QCOMPARE(dialog.result(), accepted ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(dialog.eUsername->text(), username);
    QCOMPARE(dialog.ePassword->text(), password);
}

void tst_TfrmLogin::cancelClosesWithoutChecks()
{
    ScriptedPrompts prompts;
    TfrmLogin dialog(nullptr, prompts);
    dialog.show();
    QTest::mouseClick(dialog.bCancel, Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(prompts.shown.isEmpty());
}

void tst_TfrmLogin::pasteKeepsTheFirstLine()
{
    ScriptedPrompts prompts;
    TfrmLogin dialog(nullptr, prompts);
    dialog.show();
    QGuiApplication::clipboard()->setText(QStringLiteral("alice\nsecret"));
    PasteWithKeys(dialog.eUsername);
    PasteWithKeys(dialog.ePassword);
    // Both edits receive the same two-line text and keep "alice"; the second line must not spill
    // over into the password.
    QCOMPARE(dialog.eUsername->text(), QStringLiteral("alice"));
    QCOMPARE(dialog.ePassword->text(), QStringLiteral("alice"));
}

void tst_TfrmLogin::face()
{
    ScriptedPrompts prompts;
    TfrmLogin dialog(nullptr, prompts);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Member Login"));
    QCOMPARE(dialog.size(), QSize(241, 150));
    QCOMPARE(dialog.ePassword->echoMode(), QLineEdit::Password);
    QCOMPARE(dialog.bOK->text(), QStringLiteral("&OK"));
    QCOMPARE(dialog.bCancel->text(), QStringLiteral("&Cancel"));
}

QTEST_MAIN(tst_TfrmLogin)
#include "tst_TfrmLogin.moc"
