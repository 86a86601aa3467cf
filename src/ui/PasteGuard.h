#pragma once

#include <QClipboard>
#include <QObject>

class QAction;
class QLineEdit;
class QMenu;
class QPlainTextEdit;

// Pastes into the program's text fields (Ctrl+V or Shift+Insert, the context menu's
// Paste, a middle click) read the clipboard's text once and insert it as plain text.
// Qt's own paste hands the clipboard's data to the editor, and a multi-line editor
// crashes on data whose owner has gone (Qt 6.4 on X11: no formats at all). A one-line
// edit keeps only the first line of a paste, as the original platform's one-line edits
// do, so no line break can reach a field that ends up in settings.ini.
class PasteGuard final : public QObject
{
public:
    // The guard lives as long as the edit.
    static void Install(QLineEdit *edit);
    static void Install(QPlainTextEdit *edit);
    // The Paste entry of a text field's standard context menu; null when it has none.
    static QAction *PasteAction(const QMenu &standardMenu);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PasteGuard(QLineEdit *lineEdit, QPlainTextEdit *textEdit, QWidget *owner);

    bool IsReadOnly() const;
    void Paste(QClipboard::Mode mode);
    void ShowContextMenu(const QPoint &globalPosition);
    bool PasteAtClick(const QPoint &position);

    QLineEdit *m_lineEdit;
    QPlainTextEdit *m_textEdit;
};
