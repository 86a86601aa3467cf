#pragma once

#include <QDialog>

class PromptService;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The account dialog "Member Login". It keeps nothing itself: the caller presets and reads
// the two edits; exec() returns QDialog::Accepted only when both were filled in.
class TfrmLogin final : public QDialog
{
    Q_OBJECT

public:
    TfrmLogin(QWidget *owner, PromptService &prompts);

    QGroupBox *GroupBox1 = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *eUsername = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *ePassword = nullptr;
    QPushButton *bOK = nullptr;
    QPushButton *bCancel = nullptr;

private:
    void bOKClick();
    void Hint(const QString &text);

    PromptService &FPrompts;
};
