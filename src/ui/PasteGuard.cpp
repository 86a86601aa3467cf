/*
 * Routes the paste shortcut, the context menu's Paste entry and the middle click through one
 * method, Paste, which gives a one-line edit only the first line and a multi-line edit the whole
 * text, as plain text in both cases. A guard is an event filter owned by the edit it watches. Just
 * one of m_lineEdit and m_textEdit is set, and each method picks its branch by testing m_lineEdit.
 */
#include "ui/PasteGuard.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRegularExpression>

#include <memory>

namespace {

// The text up to the first line break.
QString FirstLine(const QString &text)
{
    static const QRegularExpression lineBreak(QStringLiteral("[\r\n]"));
    const qsizetype end = text.indexOf(lineBreak);
    // "a\r\nb" gives "a"; a text that starts with a line break gives an empty string.
    return end < 0 ? text : text.left(end);
}

// The name Qt gives the Paste entry of a multi-line editor's menu; a one-line edit's
// entry has no name, only its (translated) text.
constexpr const char *PasteActionName = "edit-paste";

} // namespace

void PasteGuard::Install(QLineEdit *edit)
{
    edit->installEventFilter(new PasteGuard(edit, nullptr, edit));
}

// Looks for the entry by name first, then by its text in Qt's own translation. The text may be
// followed by a tab and the shortcut, hence the second comparison. Null when neither finds it.
QAction *PasteGuard::PasteAction(const QMenu &standardMenu)
{
    if (auto *named = standardMenu.findChild<QAction *>(QLatin1String(PasteActionName)))
        return named;
    const QString text = QLineEdit::tr("&Paste");
    for (QAction *action : standardMenu.actions()) {
        if (action->text() == text || action->text().startsWith(text + QLatin1Char('\t')))
            return action;
    }
    return nullptr;
}

void PasteGuard::Install(QPlainTextEdit *edit)
{
    auto *guard = new PasteGuard(nullptr, edit, edit);
    edit->installEventFilter(guard);
    edit->viewport()->installEventFilter(guard); // the mouse reaches the viewport
}

PasteGuard::PasteGuard(QLineEdit *lineEdit, QPlainTextEdit *textEdit, QWidget *owner)
    : QObject(owner)
    , m_lineEdit(lineEdit)
    , m_textEdit(textEdit)
{
}

// Returning true keeps the event from the edit, whose own paste would otherwise run as well.
bool PasteGuard::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste)) {
            Paste(QClipboard::Clipboard);
            return true;
        }
        break;
    case QEvent::ContextMenu:
        ShowContextMenu(static_cast<QContextMenuEvent *>(event)->globalPos());
        return true;
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Where the platform has no mouse selection, the click goes on to the edit as usual.
        if (mouse->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection())
            return PasteAtClick(mouse->position().toPoint());
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool PasteGuard::IsReadOnly() const
{
    return m_lineEdit ? m_lineEdit->isReadOnly() : m_textEdit->isReadOnly();
}

void PasteGuard::Paste(QClipboard::Mode mode)
{
    // Read-only stops the user's typing but not insertions made by code, so it has to be checked
    // here.
    if (IsReadOnly())
        return;
    const QString text = QGuiApplication::clipboard()->text(mode);
    if (m_lineEdit)
        m_lineEdit->insert(FirstLine(text));
    else
        m_textEdit->insertPlainText(text);
}

void PasteGuard::ShowContextMenu(const QPoint &globalPosition)
{
    // Qt leaves the standard menu to its caller to delete.
    const std::unique_ptr<QMenu> menu(m_lineEdit ? m_lineEdit->createStandardContextMenu()
                                                  : m_textEdit->createStandardContextMenu());
    if (QAction *paste = PasteAction(*menu)) {
        // The entry's built-in paste must go first, or both would insert the text.
        disconnect(paste, &QAction::triggered, nullptr, nullptr);
        connect(paste, &QAction::triggered, this, [this] { Paste(QClipboard::Clipboard); });
    }
    menu->exec(globalPosition);
}

bool PasteGuard::PasteAtClick(const QPoint &position)
{
    if (IsReadOnly())
        return false;
    if (m_lineEdit) {
        // insert() replaces selected text, so the selection is cleared to make the paste add to
        // the text at the click.
        m_lineEdit->deselect();
        m_lineEdit->setCursorPosition(m_lineEdit->cursorPositionAt(position));
    } else {
        // The new cursor has no selection, so this drops the old one as well.
        m_textEdit->setTextCursor(m_textEdit->cursorForPosition(position));
    }
    Paste(QClipboard::Selection);
    return true;
}
