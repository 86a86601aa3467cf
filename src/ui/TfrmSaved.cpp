/*
 * Builds the dialog over the session's saved files and keeps its buttons in step with the selected
 * row. The list is a SavedFilesModel shown in a tree view; the three action slots ask CurrentRow
 * which row to act on and do nothing when it gives -1. Opening goes through the PromptService,
 * removing through the model. Selection changes and model resets both lead to FollowSelection,
 * which enables or greys the action buttons.
 */
#include "ui/TfrmSaved.h"

#include "ui/PromptService.h"
#include "ui/SavedFilesModel.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

TfrmSaved::TfrmSaved(QWidget *owner, DownloadSession &session, PromptService &prompts)
    : QDialog(owner)
    , m_prompts(prompts)
{
    setWindowTitle(QStringLiteral("Saved Files"));
    m_files = new SavedFilesModel(session, this);

    lvSaved = new QTreeView(this);
    lvSaved->setModel(m_files);
    lvSaved->setAccessibleName(QStringLiteral("Saved files"));
    lvSaved->setRootIsDecorated(false);
    lvSaved->setItemsExpandable(false);
    lvSaved->setUniformRowHeights(true);
    lvSaved->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvSaved->setSelectionMode(QAbstractItemView::SingleSelection);
    lvSaved->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvSaved->setMinimumSize(660, 260);
    lvSaved->header()->resizeSection(SavedFilesModel::NameColumn, 200);
    lvSaved->header()->resizeSection(SavedFilesModel::FolderColumn, 180);
    lvSaved->header()->resizeSection(SavedFilesModel::SizeColumn, 70);

    auto *buttons = new QDialogButtonBox(this);
    // An ActionRole button neither accepts nor rejects the dialog, so it stays open after a file
    // is opened or removed.
    bOpen = buttons->addButton(QStringLiteral("Open"), QDialogButtonBox::ActionRole);
    bOpen->setDefault(true);
    bOpenFolder = buttons->addButton(QStringLiteral("Open Folder"), QDialogButtonBox::ActionRole);
    bRemove = buttons->addButton(QStringLiteral("Remove"), QDialogButtonBox::ActionRole);
    bRemove->setToolTip(QStringLiteral("Takes the file off this list; the file stays"));
    bClose = buttons->addButton(QDialogButtonBox::Close);
    bOpen->setObjectName(QStringLiteral("bOpen"));
    bOpenFolder->setObjectName(QStringLiteral("bOpenFolder"));
    bRemove->setObjectName(QStringLiteral("bRemove"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lvSaved);
    layout->addWidget(buttons);

    auto *remove = new QAction(this);
    remove->setShortcut(QKeySequence::Delete);
    // Delete acts only while the focus is in the list, the widget this action is added to.
    remove->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    lvSaved->addAction(remove);

    connect(bOpen, &QPushButton::clicked, this, &TfrmSaved::bOpenClick);
    connect(bOpenFolder, &QPushButton::clicked, this, &TfrmSaved::bOpenFolderClick);
    connect(bRemove, &QPushButton::clicked, this, &TfrmSaved::bRemoveClick);
    connect(remove, &QAction::triggered, this, &TfrmSaved::bRemoveClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(lvSaved, &QTreeView::doubleClicked, this, &TfrmSaved::bOpenClick);
    // A model reset clears the selection without a selectionChanged signal, so the buttons need
    // this connection as well.
    connect(m_files, &SavedFilesModel::modelReset, this, &TfrmSaved::FollowSelection);
    // This must come after setModel, which creates the selection model connected here.
    connect(lvSaved->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TfrmSaved::FollowSelection);
    // Making the first row current also selects it, so there is a file to open at once.
    if (m_files->rowCount() > 0)
        lvSaved->setCurrentIndex(m_files->index(0, 0));
    // An empty list gives no selection signal; without this call the buttons would stay enabled.
    FollowSelection();
}

int TfrmSaved::CurrentRow() const
{
    // Single selection allows at most one row here; -1 stands for none, as 0 is a valid row.
    const QModelIndexList rows = lvSaved->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TfrmSaved::FollowSelection()
{
    const bool chosen = CurrentRow() >= 0;
    for (QPushButton *button : {bOpen, bOpenFolder, bRemove})
        button->setEnabled(chosen);
}

void TfrmSaved::bOpenClick()
{
    if (const int row = CurrentRow(); row >= 0)
        m_prompts.OpenWithShell(m_files->FilePath(row));
}

void TfrmSaved::bOpenFolderClick()
{
    if (const int row = CurrentRow(); row >= 0)
        m_prompts.OpenWithShell(m_files->Folder(row));
}

void TfrmSaved::bRemoveClick()
{
    if (const int row = CurrentRow(); row >= 0)
        m_files->Remove(row);
}
