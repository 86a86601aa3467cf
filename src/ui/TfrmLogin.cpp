/*
 * Asks for a user name and a password in a small fixed dialog and accepts only when both fields
 * hold text. The constructor builds the controls and connects the buttons; OK runs the checks, and
 * a failed one shows a hint and leaves the dialog open. Callers preset the two edits before exec()
 * and read them afterwards, while the dialog object still exists.
 */
#include "ui/TfrmLogin.h"

#include "core/SiteConstants.h"
#include "ui/FormControls.h"
#include "net/LocalText.h"
#include "ui/PasteGuard.h"
#include "ui/PromptService.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

QLineEdit *NewEdit(QWidget *parent, const QRect &place)
{
    auto *edit = new QLineEdit(parent);
    edit->setGeometry(place);
    PasteGuard::Install(edit);
    return edit;
}

} // namespace

TfrmLogin::TfrmLogin(QWidget *owner, PromptService &prompts)
    : QDialog(owner)
    , FPrompts(prompts)
{
    // Take the owner's font before any control measures its text.
    setAttribute(Qt::WA_WindowPropagation);
    setWindowTitle(QStringLiteral("Member Login"));
    setFixedSize(241, 150);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setGeometry(8, 8, 225, 100);
    Label1 = NewLabel(GroupBox1, QStringLiteral("Username:"), 12, 24);
    eUsername = NewEdit(GroupBox1, QRect(75, 22, 134, 20));
    Label2 = NewLabel(GroupBox1, QStringLiteral("Password:"), 12, 64);
    ePassword = NewEdit(GroupBox1, QRect(75, 61, 134, 20));
    // The captions have no "&", so the buddies add no shortcut keys; they tie each caption to its
    // field for assistive tools.
    Label1->setBuddy(eUsername);
    Label2->setBuddy(ePassword);
    ePassword->setEchoMode(QLineEdit::Password);
    // Every character shows as "*", whatever the style would draw.
    ePassword->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));

    bOK = NewButton(this, QStringLiteral("&OK"), QRect(31, 118, 80, 23));
    bCancel = NewButton(this, QStringLiteral("&Cancel"), QRect(127, 118, 80, 23));
    connect(bOK, &QPushButton::clicked, this, &TfrmLogin::bOKClick);
    connect(bCancel, &QPushButton::clicked, this, &TfrmLogin::reject);
}

// The texts are taken as typed: blanks alone count as an entry.
void TfrmLogin::bOKClick()
{
    // The user name is tested first, so with both fields empty only that hint appears.
    if (eUsername->text().isEmpty())
        Hint(QStringLiteral("Please enter Username."));
    else if (ePassword->text().isEmpty())
        Hint(QStringLiteral("Please enter Password."));
    else
        accept();
}

void TfrmLogin::Hint(const QString &text)
{
    FPrompts.ShowMessage(this, ToWidgetText(ProductName), text, PromptService::Icon::Information);
}
