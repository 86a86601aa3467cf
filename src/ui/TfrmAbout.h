#pragma once

#include <QDialog>

class PromptService;
class QFrame;
class QLabel;
class QPushButton;

// The About box: product name, version line, the maker's lines and a link to the home page.
class TfrmAbout final : public QDialog
{
    Q_OBJECT

public:
    TfrmAbout(QWidget *owner, PromptService &prompts);

    QLabel *Image2 = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *lCopywrite = nullptr;
    QLabel *Label3 = nullptr;
    QFrame *Panel2 = nullptr;
    QLabel *lbEAddress = nullptr;
    QPushButton *bOK = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void lbEAddressClick();

    PromptService &FPrompts;
};
