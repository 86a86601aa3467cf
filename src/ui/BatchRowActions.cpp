/*
 * Turns the user's commands on the batch list into calls on the session. A triggered action looks
 * up the selected row, gets its id from the model by position and calls Pause, Resume or Move on
 * the session with that id; nothing here changes the list itself. The effects come back as signals
 * of the model and its selection, which lead to UpdateEnabled, where each action's enabled state
 * is worked out afresh. The list must have its model before the constructor runs, because it
 * connects to the list's selection model, and a later setModel would replace that one.
 */
#include "ui/BatchRowActions.h"

#include "net/DownloadSession.h"
#include "ui/BatchListModel.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>

namespace {

// The list is the action's parent and deletes it. An action with a key must also be added to the
// list, since a shortcut of widget context works only through a widget that holds its action.
QAction *ListAction(QTreeView &list, const QString &text, const QKeySequence &key = {})
{
    auto *action = new QAction(text, &list);
    if (!key.isEmpty()) {
        action->setShortcut(key);
        // Only while the list has the focus: Space and Delete mean other things elsewhere.
        action->setShortcutContext(Qt::WidgetShortcut);
        list.addAction(action);
    }
    return action;
}

} // namespace

BatchRowActions::BatchRowActions(QTreeView &list, const BatchListModel &model, DownloadSession &session,
                                 QAction &deleteRow, QObject *parent)
    : QObject(parent)
    , m_list(list)
    , m_model(model)
    , m_session(session)
{
    Pause = ListAction(list, QStringLiteral("Pause"));
    Resume = ListAction(list, QStringLiteral("Resume"));
    PauseAll = ListAction(list, QStringLiteral("Pause all"));
    ResumeAll = ListAction(list, QStringLiteral("Resume all"));
    Toggle = ListAction(list, QStringLiteral("Pause or resume"), QKeySequence(Qt::Key_Space));
    MoveUp = ListAction(list, QStringLiteral("Move up"));
    MoveDown = ListAction(list, QStringLiteral("Move down"));
    ToTop = ListAction(list, QStringLiteral("To top"));
    // The caller's action gets the same treatment as ListAction gives to one with a key; its
    // enabled state is left to the caller.
    deleteRow.setShortcut(QKeySequence(Qt::Key_Delete));
    deleteRow.setShortcutContext(Qt::WidgetShortcut);
    list.addAction(&deleteRow);

    // Toggle is not in the menu, which offers its two halves, Pause and Resume, as entries of
    // their own.
    Menu = new QMenu(&list);
    Menu->addAction(Pause);
    Menu->addAction(Resume);
    Menu->addAction(&deleteRow);
    Menu->addSeparator();
    Menu->addAction(PauseAll);
    Menu->addAction(ResumeAll);
    Menu->addSeparator();
    Menu->addAction(MoveUp);
    Menu->addAction(MoveDown);
    Menu->addAction(ToTop);

    connect(Pause, &QAction::triggered, this, &BatchRowActions::PauseSelected);
    connect(Resume, &QAction::triggered, this, &BatchRowActions::ResumeSelected);
    connect(Toggle, &QAction::triggered, this, &BatchRowActions::ToggleSelected);
    connect(PauseAll, &QAction::triggered, this, &BatchRowActions::PauseEvery);
    connect(ResumeAll, &QAction::triggered, this, &BatchRowActions::ResumeEvery);
    connect(MoveUp, &QAction::triggered, this, [this] { MoveSelected(-1); });
    connect(MoveDown, &QAction::triggered, this, [this] { MoveSelected(1); });
    connect(ToTop, &QAction::triggered, this, [this] { MoveSelected(std::nullopt); });
    // The view emits customContextMenuRequested only under this policy.
    list.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&list, &QTreeView::customContextMenuRequested, this, &BatchRowActions::ShowMenu);

    // A row's change of state covers its whole row; its counts alone leave out the name.
    connect(&model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &topLeft) {
        // A count update starts at a later column and is passed over, which spares the walk
        // through the session's rows that UpdateEnabled makes.
        if (topLeft.column() == BatchListModel::NameColumn)
            UpdateEnabled();
    });
    // The move actions depend on positions and the row count, which can change while the selection
    // stays. With the last of three rows selected (position 2) MoveDown is off; a row added below
    // makes 2 + 1 < 4 true and turns it on.
    connect(&model, &QAbstractItemModel::rowsInserted, this, &BatchRowActions::UpdateEnabled);
    connect(&model, &QAbstractItemModel::rowsRemoved, this, &BatchRowActions::UpdateEnabled);
    connect(&model, &QAbstractItemModel::rowsMoved, this, &BatchRowActions::UpdateEnabled);
    connect(&model, &QAbstractItemModel::modelReset, this, &BatchRowActions::UpdateEnabled);
    connect(list.selectionModel(), &QItemSelectionModel::selectionChanged, this, &BatchRowActions::UpdateEnabled);
    // The signals tell only of later changes, so the state at the start is set here.
    UpdateEnabled();
}

void BatchRowActions::Follow(QToolButton &button, QAction &action)
{
    // QAction::changed reports only later changes, so the button takes over the present state
    // first. The button is the connection's context, so the lambda is not run once the button is
    // gone.
    button.setEnabled(action.isEnabled());
    connect(&action, &QAction::changed, &button, [&button, &action] { button.setEnabled(action.isEnabled()); });
    connect(&button, &QToolButton::clicked, &action, &QAction::trigger);
}

// Only rows selected across all columns count, and of several the first one listed is used. The
// row is a copy of what the session holds at the time of the call, not of what the list last
// showed.
std::optional<DownloadRow> BatchRowActions::Selected() const
{
    const QModelIndexList selected = m_list.selectionModel()->selectedRows();
    if (selected.isEmpty())
        return std::nullopt;
    return m_session.Row(m_model.IdAt(selected.first().row()));
}

void BatchRowActions::PauseSelected()
{
    if (const std::optional<DownloadRow> row = Selected())
        m_session.Pause(row->id);
}

void BatchRowActions::ResumeSelected()
{
    if (const std::optional<DownloadRow> row = Selected())
        m_session.Resume(row->id);
}

// A row in any state but Paused goes to Pause. UpdateEnabled keeps the action off for a failed
// row, so the key does nothing there.
void BatchRowActions::ToggleSelected()
{
    const std::optional<DownloadRow> row = Selected();
    if (!row)
        return;
    if (row->state == DownloadRow::State::Paused)
        m_session.Resume(row->id);
    else
        m_session.Pause(row->id);
}

// Each row gets the call whatever its state; UpdateEnabled enables the action only while some row
// is running or queued.
void BatchRowActions::PauseEvery()
{
    for (const DownloadRow &row : m_session.Rows())
        m_session.Pause(row.id);
}

void BatchRowActions::ResumeEvery()
{
    for (const DownloadRow &row : m_session.Rows())
        m_session.Resume(row.id);
}

// The selection follows the row.
void BatchRowActions::MoveSelected(std::optional<int> step)
{
    const QModelIndexList selected = m_list.selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    const int row = selected.first().row();
    // The clamp keeps the target inside the list: with five rows, row 4 and a step of 1 give 5,
    // which becomes 4. Its upper bound is at least 0, as a selected row means the list is not
    // empty.
    const int to = step ? std::clamp(row + *step, 0, m_model.rowCount() - 1) : 0;
    m_session.Move(m_model.IdAt(row), static_cast<std::size_t>(to));
}

void BatchRowActions::ShowMenu(const QPoint &at)
{
    // A scroll area reports the point in its viewport's coordinates, so the viewport does the
    // mapping. popup returns at once, unlike exec.
    Menu->popup(m_list.viewport()->mapToGlobal(at));
}

// Pause, Resume and Toggle go by the selected row's state, the moves by its position, and the two
// actions for the whole list by the states of all rows. The row is read only behind the check of
// selected, because without a selection it holds no value.
void BatchRowActions::UpdateEnabled()
{
    const std::optional<DownloadRow> row = Selected();
    const bool selected = row.has_value();
    // A live stream cannot wait: a recording is stopped (and saved) but never held.
    Pause->setEnabled(selected && row->recordedText.empty()
                      && (row->state == DownloadRow::State::Running || row->state == DownloadRow::State::Queued));
    Resume->setEnabled(selected && row->state == DownloadRow::State::Paused);
    Toggle->setEnabled(selected && row->state != DownloadRow::State::Failed);
    const QModelIndexList chosen = m_list.selectionModel()->selectedRows();
    // With nothing selected, -1 fails all three tests below. In a list of three rows, position 0
    // allows only MoveDown, 1 allows all the moves, and 2 allows MoveUp and ToTop.
    const int at = chosen.isEmpty() ? -1 : chosen.first().row();
    MoveUp->setEnabled(at > 0);
    ToTop->setEnabled(at > 0);
    MoveDown->setEnabled(at >= 0 && at + 1 < m_model.rowCount());
    // Fetched once for the scans below, which ask for up to three states.
    const std::vector<DownloadRow> rows = m_session.Rows();
    const auto in = [&rows](DownloadRow::State state) {
        return std::any_of(rows.begin(), rows.end(), [state](const DownloadRow &each) { return each.state == state; });
    };
    PauseAll->setEnabled(in(DownloadRow::State::Running) || in(DownloadRow::State::Queued));
    ResumeAll->setEnabled(in(DownloadRow::State::Paused));
}
