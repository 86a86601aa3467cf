#pragma once

#include <QDialog>

#include <string>
#include <vector>

class PromptService;
class QGroupBox;
class QLabel;
class QPushButton;
class TPercentProgressBar;

// The modal download window. Panel1 is its face while the pages are resolved, Panel2 its
// face while a file is transferred; the controls are public for the phases that drive them.
class TfrmDownload final : public QDialog
{
    Q_OBJECT

public:
    // The modal result that both ends the run and closes the window.
    static constexpr int mrAbort = 3;

    // Keeps its own copy of the page addresses.
    TfrmDownload(QWidget *owner, const std::vector<std::string> &urlList, PromptService &prompts);

    // Stop, for both Stop buttons and for callers that end the window themselves.
    void bStopClick();

    std::vector<std::string> FUrlList;
    // Result slots of the current page; empty means not found yet.
    std::string eDownloadUrl;
    std::string eFileName;
    // Set once the user has stopped a running transfer.
    bool FStopped = false;

    QWidget *Panel1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *lUrl = nullptr;
    QPushButton *bStop = nullptr;

    QWidget *Panel2 = nullptr;
    QLabel *lFileName = nullptr;
    TPercentProgressBar *suiProgressBar1 = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *lReceiveData = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *lEstimateTime = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *lReceiveSpeed = nullptr;
    QLabel *Image1 = nullptr;
    QPushButton *suiButton1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void BuildPanel1();
    void BuildPanel2();
    void FitClientTo(const QWidget *panel);
    void FormShow();
    // Runs once the window is up and its modal loop turns; the resolution run starts here.
    void ResolveLinks();

    PromptService &FPrompts;
};
