#pragma once

#include "core/DownloadOptions.h"
#include "core/Settings.h"
#include "net/DownloadJob.h"
#include "net/DownloadRow.h"

#include <QMetaObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class BatchListModel;
class BatchRowActions;
class ClickableLabel;
class PromptService;
class QueueLimitMenus;
class SectionPanel;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QToolButton;
class QTreeView;
class TfrmAddUrl;
class TVezShiftImage;
class TfrmDownload;
class DownloadSession;

// The main window: single mode (one address, Start, quality) and batch mode (Add URLs and
// the list of running downloads), the settings held between load and save, clipboard
// watching and the pop-up menu. It turns what the user entered into jobs for the
// download session and shows the session's batch rows.
class TfrmMain final : public QWidget
{
    Q_OBJECT

public:
    TfrmMain(Settings &settings, PromptService &prompts, DownloadSession &session, QWidget *parent = nullptr);

    // What lvDownload shows.
    BatchListModel &BatchList() { return *m_batchList; }

    // The session's job for the addresses as the window stands: its mode, the
    // download-or-link choice and the current panel's output folder.
    DownloadJob JobFor(const std::vector<std::string> &addresses) const;
    // The download window for such a job.
    std::unique_ptr<TfrmDownload> CreateDownloadWindow(const std::vector<std::string> &addresses);

    // Shows the running instance at the request of a second start: restored, raised and
    // activated, or the open modal window brought forward in its place.
    void ShowInstance();

    // Rows the last run left came back: they are shown, in batch mode.
    void ShowRestoredRows();

    // Addresses given on a command line. In single mode the first web address goes into
    // eUrl, as a copied one would; in batch mode the web addresses go into Add URLs: the
    // open dialog, or a new one as soon as no other window of the program is modal.
    void OpenAddresses(const QStringList &addresses);

public:
    // Settings, loaded at creation and saved as they change (a crash keeps them).
    std::string OutputFolder;
    TDownloadMode DownloadMode = TDownloadMode::Single;
    bool AutoCopy = false;
    TVideoQuality Quality = vqNormal;
    // Memory only.
    std::string AccountUser;
    std::string AccountPassword;

    // Title area.
    QLabel *imgTitle = nullptr;
    ClickableLabel *Image1 = nullptr;
    ClickableLabel *lTitle = nullptr;
    QLabel *lTitleHint = nullptr;
    QLabel *iUpdate = nullptr;
    ClickableLabel *lUpdate = nullptr;
    QLabel *lSaved = nullptr; // the last file saved: "Saved Film.mp4, 12.4 MB"

    // Single-mode panel.
    QWidget *pSingleMode = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label6 = nullptr;
    QLineEdit *eUrl = nullptr;
    QToolButton *bSwitchToBatch = nullptr;
    QLabel *lOutputFolder = nullptr;
    QLineEdit *eOutputFolder = nullptr;
    QPushButton *bBrowser = nullptr;
    QRadioButton *rbDownload = nullptr;
    QRadioButton *suiRadioButton2 = nullptr;
    QLabel *Label8 = nullptr;
    QComboBox *cbQuality = nullptr;
    QPushButton *bSection = nullptr; // opens pSection
    SectionPanel *pSection = nullptr;
    TVezShiftImage *VezShiftImage1 = nullptr;
    ClickableLabel *lbEAddress = nullptr;
    QPushButton *bStart = nullptr;
    QPushButton *bShowFiles = nullptr;
    QPushButton *bExit = nullptr;

    // Batch-mode panel.
    QWidget *pBatchMode = nullptr;
    QLabel *Label5 = nullptr;
    QPushButton *bAddUrl = nullptr;
    QToolButton *bSwitchToSingle = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *eOutputFolder1 = nullptr;
    QPushButton *suiButton1 = nullptr;
    QTreeView *lvDownload = nullptr;
    TVezShiftImage *iAbout = nullptr;
    ClickableLabel *Label7 = nullptr;
    QPushButton *bDeleteDownloadItem = nullptr;
    // Beside Delete: pause and resume the selected row.
    QToolButton *bPauseDownloadItem = nullptr;
    QToolButton *bResumeDownloadItem = nullptr;
    QAction *miDeleteDownloadItem = nullptr; // the list's context menu and the Delete key
    BatchRowActions *RowActions = nullptr;
    QPushButton *suiButton3 = nullptr;
    QPushButton *suiButton4 = nullptr;

    // Pop-up menu.
    QMenu *suiPopupMenu1 = nullptr;
    QAction *Homepage1 = nullptr;
    QMenu *miQuality = nullptr;
    std::array<QAction *, vqSoundOnly + 1> miQualityLevels{}; // the level is each item's data
    QueueLimitMenus *QueueLimits = nullptr; // speed limit, downloads at once
    QAction *miSavedFiles = nullptr; // the files saved so far (TfrmSaved); Ctrl+J anywhere in the window
    QAction *miSetYouTubeAccount = nullptr;
    QAction *About1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // Links, text and link files dropped on the window are taken as given addresses.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void BuildTitleArea();
    void BuildSingleModePanel();
    void BuildBatchModePanel();
    void BuildDownloadList();
    void BuildRowActions();
    void BuildPopupMenu();
    void ConnectHandlers();

    void FormCreate();
    void FormShow();
    void FormClose();
    SettingsValues CurrentSettings() const;
    void SaveSettings();
    void WriteSettings();

    void bSwitchToBatchClick();
    void bSwitchToSingleClick();
    void FitClientToPanel(const QWidget *panel);
    void CentreOnScreen();
    void PlaceUpdateLink();

    void bBrowserClick();
    void rbDownloadClick();
    void suiRadioButton2Click();
    void bShowFilesClick();
    void bExitClick();
    void bDeleteDownloadItemClick();
    // Whether Delete also removes the row's .part: asked unless the user said once for all;
    // nothing when the user cancelled.
    std::optional<bool> RemovesPart(RowId id);
    void cbQualityClick(int index);
    void mi_QalityClick(QAction *item);
    void CheckQualityItems();
    void iAboutClick();
    void Homepage1Click();
    void lTitleClick();
    void lUpdateClick();
    void About1Click();
    void miSetYouTubeAccountClick();
    void miSavedFilesClick();
    void ShowSaved(const std::string &path, std::int64_t size);
    void PlaceSavedLine();
    void ClipboardChanged();

    void bStartClick();
    void bAddUrlClick();
    void OpenAddUrl(const QStringList &addresses);
    void SubmitSingle();
    void SubmitBatch(const QStringList &addresses);
    void OpenPendingAddresses();
    bool EnsureOutputFolder();
    void SetQuality(TVideoQuality quality);
    void RunDownloadWindow(const QStringList &addresses);

    void ShowInformation(const QString &text);
    // The web addresses of the links of the program's scheme that the user agrees to add.
    QStringList AgreedLinks(const QStringList &links);

    Settings &m_settings;
    SettingsValues m_savedSettings; // as the file holds them
    PromptService &m_prompts;
    DownloadSession &m_session;
    BatchListModel *m_batchList = nullptr;
    QMetaObject::Connection m_clipboardWatch;
    PartOnDelete m_deletePart = PartOnDelete::Ask;
    bool m_shown = false;
    QPointer<TfrmAddUrl> m_addUrl;
    QStringList m_pendingAddresses; // for Add URLs, waiting for another modal window to close
};
