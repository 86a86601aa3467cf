#pragma once

#include <QDialog>
#include <QStringList>

#include <string>
#include <vector>

class PromptService;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The batch dialog "Add URLs": addresses typed, pasted or collected from the clipboard,
// one per line. exec() returns QDialog::Accepted when Add closed it.
class TfrmAddUrl final : public QDialog
{
    Q_OBJECT

public:
    // autoCopy is the main window's setting; every click on the box writes it at once.
    TfrmAddUrl(QWidget *owner, bool &autoCopy, PromptService &prompts);

    // The lines of Memo1, blank ones included; a line break at the very end opens no line.
    QStringList Lines() const;
    // Appends the lines to Memo1, keeping the first copy of each line.
    void AddLines(const QStringList &lines);

    QLabel *Label1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QCheckBox *cbAutoCopy = nullptr;
    QPushButton *bAdd = nullptr;
    QPushButton *suiButton1 = nullptr;

    void done(int result) override;

private:
    void ClipboardChanged();
    void bAddClick();
    void cbAutoCopyClick();
    void FormClose();
    // Adds the lines (local 8-bit text) to Memo1, keeping the first copy of each line.
    void AddByteLines(const std::vector<std::string> &added);
    // Adds the lines at the end of Memo1, after a line break when it already has a line.
    void AppendLines(const std::vector<std::string> &lines, bool afterALine);

    bool &FAutoCopy;
    PromptService &FPrompts;
    QMetaObject::Connection FClipboardListener;
};
