/*
 * Collects lines in a memo from typing, from callers and, while the box is ticked, from the
 * clipboard. Clipboard text has to pass AcceptClipboardUrl(); it and AddLines() both end in
 * AddByteLines(), which drops repeated lines. Listening starts in the constructor and stops in
 * done(), so a closed dialog collects nothing more. The auto-copy flag is held by reference and
 * must outlive the dialog.
 */
#include "ui/TfrmAddUrl.h"

#include "core/ClipboardRule.h"
#include "core/SiteConstants.h"
#include "core/TextLines.h"
#include "ui/FormControls.h"
#include "net/LocalText.h"
#include "ui/PasteGuard.h"
#include "ui/PromptService.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

#include <algorithm>
#include <string>
#include <vector>

TfrmAddUrl::TfrmAddUrl(QWidget *owner, bool &autoCopy, PromptService &prompts)
    : QDialog(owner)
    , FAutoCopy(autoCopy)
    , FPrompts(prompts)
{
    // Take the owner's font before any control measures its text.
    setAttribute(Qt::WA_WindowPropagation);
    setWindowTitle(QStringLiteral("Add URLs"));
    setFixedSize(392, 258);

    Label1 = NewLabel(this, QStringLiteral("Input URLs (1 line - 1 URL)"), 8, 8);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setGeometry(8, 27, 374, 159);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    PasteGuard::Install(Memo1);
    Label1->setBuddy(Memo1);
    cbAutoCopy = new QCheckBox(QStringLiteral("Enable auto copy from clipboard"), this);
    cbAutoCopy->move(8, 198);
    cbAutoCopy->adjustSize();
    bAdd = NewButton(this, QStringLiteral("Add"), QRect(196, 226, 80, 23));
    suiButton1 = NewButton(this, QStringLiteral("Cancel"), QRect(300, 226, 80, 23));

    connect(bAdd, &QPushButton::clicked, this, &TfrmAddUrl::bAddClick);
    connect(suiButton1, &QPushButton::clicked, this, &TfrmAddUrl::reject);
    connect(cbAutoCopy, &QCheckBox::clicked, this, &TfrmAddUrl::cbAutoCopyClick);

    // Must come before the first ClipboardChanged(), which reads the box. setChecked() does not
    // emit clicked, so the setting is not written back here.
    cbAutoCopy->setChecked(FAutoCopy);
    FClipboardListener = connect(QGuiApplication::clipboard(), &QClipboard::dataChanged,
                                 this, &TfrmAddUrl::ClipboardChanged);
    // Starting to listen counts as a change, so an address already copied is taken.
    ClipboardChanged();
}

QStringList TfrmAddUrl::Lines() const
{
    // "a", "b" and a final line break split into three pieces, the last one empty and dropped. An
    // empty memo gives one empty piece, so last() is always valid and the result is an empty list.
    QStringList lines = Memo1->toPlainText().split(QLatin1Char('\n'));
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void TfrmAddUrl::done(int result)
{
    // accept() and reject() both end in done(), so Add, Cancel and Escape all stop the listening.
    FormClose();
    QDialog::done(result);
}

void TfrmAddUrl::ClipboardChanged()
{
    if (!cbAutoCopy->isChecked())
        return;
    const std::optional<std::string> accepted = AcceptClipboardUrl(ToBytes(QGuiApplication::clipboard()->text()));
    if (!accepted)
        return;
    AddByteLines(SplitLines(*accepted));
}

void TfrmAddUrl::AddLines(const QStringList &lines)
{
    std::vector<std::string> bytes;
    bytes.reserve(std::size_t(lines.size()));
    for (const QString &line : lines)
        bytes.push_back(ToBytes(line));
    AddByteLines(bytes);
}

void TfrmAddUrl::AddByteLines(const std::vector<std::string> &added)
{
    const std::string memo = ToBytes(Memo1->toPlainText());
    const std::vector<std::string> before = SplitLines(memo);
    std::vector<std::string> lines = before;
    lines.insert(lines.end(), added.begin(), added.end());
    // The whole list is searched, so repeated lines the user typed go as well.
    lines = WithoutDuplicateLines(std::move(lines));

    // Mostly lines are only added at the end: they are appended, so a long list is not
    // filled anew on every copy.
    const bool onlyAdded = JoinLines(before) == memo && lines.size() >= before.size()
        && std::equal(before.begin(), before.end(), lines.begin());
    // With "a", "b" in the memo, adding "b", "c" leaves "a", "b", "c": the old lines still lead,
    // and just "c" is appended. With "a", "a" the second one is dropped, the start no longer
    // matches and the text is set anew. The join test catches a memo that splitting and joining
    // would change.
    if (onlyAdded)
        AppendLines({lines.begin() + std::ptrdiff_t(before.size()), lines.end()}, !before.empty());
    else
        Memo1->setPlainText(ToWidgetText(JoinLines(lines)));
    Memo1->moveCursor(QTextCursor::End);
}

void TfrmAddUrl::bAddClick()
{
    // Refuses only a memo without any character; a line break alone counts as text.
    if (Memo1->toPlainText().isEmpty()) {
        FPrompts.ShowMessage(this, ToWidgetText(ProductName), QStringLiteral("Please enter video URL!"),
                             PromptService::Icon::Information);
        return;
    }
    accept();
}

void TfrmAddUrl::cbAutoCopyClick()
{
    FAutoCopy = cbAutoCopy->isChecked();
}

void TfrmAddUrl::FormClose()
{
    disconnect(FClipboardListener);
}

void TfrmAddUrl::AppendLines(const std::vector<std::string> &lines, bool afterALine)
{
    // When everything added was a duplicate, going on would insert a bare line break.
    if (lines.empty())
        return;
    // A cursor of its own leaves the user's selection alone, and inserting keeps the undo history,
    // which setPlainText() clears.
    QTextCursor end(Memo1->document());
    end.movePosition(QTextCursor::End);
    end.insertText(ToWidgetText((afterALine ? "\n" : "") + JoinLines(lines)));
}
