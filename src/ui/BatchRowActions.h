#pragma once

#include "net/DownloadRow.h"

#include <QObject>

#include <optional>

class BatchListModel;
class DownloadSession;
class QAction;
class QMenu;
class QPoint;
class QToolButton;
class QTreeView;

// What the user may do with the batch rows beyond Delete: pause and resume the selected
// row (buttons, context menu, Space toggles) and every row at once, and move it in the
// list, whose order queued rows start in. The list's context menu holds these and
// Delete; the Delete key deletes as the button does.
class BatchRowActions final : public QObject
{
    Q_OBJECT

public:
    BatchRowActions(QTreeView &list, const BatchListModel &model, DownloadSession &session, QAction &deleteRow,
                    QObject *parent = nullptr);

    // The button carries out the action and is enabled with it.
    static void Follow(QToolButton &button, QAction &action);

    QAction *Pause = nullptr;
    QAction *Resume = nullptr;
    QAction *PauseAll = nullptr;
    QAction *ResumeAll = nullptr;
    QAction *Toggle = nullptr; // Space
    QAction *MoveUp = nullptr;
    QAction *MoveDown = nullptr;
    QAction *ToTop = nullptr;
    QMenu *Menu = nullptr;

private:
    std::optional<DownloadRow> Selected() const;
    void PauseSelected();
    void ResumeSelected();
    void ToggleSelected();
    void PauseEvery();
    void ResumeEvery();
    // By step rows; nothing: to the top.
    void MoveSelected(std::optional<int> step);
    void ShowMenu(const QPoint &at);
    void UpdateEnabled();

    QTreeView &m_list;
    const BatchListModel &m_model;
    DownloadSession &m_session;
};
