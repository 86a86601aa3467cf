#include "ui/TfrmAddUrl.h"

#include "core/AsciiText.h"
#include "core/ClipboardRule.h"
#include "core/SiteConstants.h"
#include "ui/FormControls.h"
#include "ui/LocalText.h"
#include "ui/PromptService.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <string>
#include <vector>

namespace {

// From the last line towards the first, each line is compared with every line before
// it and deleted on a match; after a deletion the comparisons go on with the line that
// moved into its place. What stays is the first copy of each line, in order.
void RemoveDuplicateLines(std::vector<std::string> &lines)
{
    for (std::size_t i = lines.size(); i-- > 1;) {
        for (std::size_t j = i; j-- > 0 && i < lines.size();) {
            if (EqualsNoCase(lines[i], lines[j]))
                lines.erase(lines.begin() + std::ptrdiff_t(i));
        }
    }
}

QStringList WithoutDuplicates(const QStringList &lines)
{
    std::vector<std::string> bytes;
    bytes.reserve(std::size_t(lines.size()));
    for (const QString &line : lines)
        bytes.push_back(ToBytes(line));
    RemoveDuplicateLines(bytes);
    QStringList result;
    for (const std::string &line : bytes)
        result.append(ToWidgetText(line));
    return result;
}

} // namespace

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
    cbAutoCopy = new QCheckBox(QStringLiteral("Enable auto copy from clipboard"), this);
    cbAutoCopy->move(8, 198);
    cbAutoCopy->adjustSize();
    bAdd = NewButton(this, QStringLiteral("Add"), QRect(196, 226, 80, 23));
    suiButton1 = NewButton(this, QStringLiteral("Cancel"), QRect(300, 226, 80, 23));

    connect(bAdd, &QPushButton::clicked, this, &TfrmAddUrl::bAddClick);
    connect(suiButton1, &QPushButton::clicked, this, &TfrmAddUrl::reject);
    connect(cbAutoCopy, &QCheckBox::clicked, this, &TfrmAddUrl::cbAutoCopyClick);

    cbAutoCopy->setChecked(FAutoCopy);
    FClipboardListener = connect(QGuiApplication::clipboard(), &QClipboard::dataChanged,
                                 this, &TfrmAddUrl::ClipboardChanged);
    // Starting to listen counts as a change, so an address already copied is taken.
    ClipboardChanged();
}

QStringList TfrmAddUrl::Lines() const
{
    QStringList lines = Memo1->toPlainText().split(QLatin1Char('\n'));
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void TfrmAddUrl::done(int result)
{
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
    AddLines(ToWidgetText(*accepted).split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))));
}

void TfrmAddUrl::AddLines(const QStringList &lines)
{
    SetLines(WithoutDuplicates(Lines() + lines));
}

void TfrmAddUrl::bAddClick()
{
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

void TfrmAddUrl::SetLines(const QStringList &lines)
{
    Memo1->setPlainText(lines.join(QLatin1Char('\n')));
    Memo1->moveCursor(QTextCursor::End);
}
