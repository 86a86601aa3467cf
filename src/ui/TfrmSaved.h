#pragma once

#include <QDialog>

class DownloadSession;
class PromptService;
class QPushButton;
class QTreeView;
class SavedFilesModel;

// The files saved so far, from the session's record: open one, open its folder, or take
// it out of the record (the file stays). Enter or a double click opens the file, Delete
// takes it out.
class TfrmSaved final : public QDialog
{
    Q_OBJECT

public:
    TfrmSaved(QWidget *owner, DownloadSession &session, PromptService &prompts);

    SavedFilesModel &Files() { return *m_files; }

    QTreeView *lvSaved = nullptr;
    QPushButton *bOpen = nullptr;
    QPushButton *bOpenFolder = nullptr;
    QPushButton *bRemove = nullptr;
    QPushButton *bClose = nullptr;

private:
    int CurrentRow() const;
    void FollowSelection();
    void bOpenClick();
    void bOpenFolderClick();
    void bRemoveClick();

    PromptService &m_prompts;
    SavedFilesModel *m_files = nullptr;
};
