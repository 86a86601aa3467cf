#pragma once

#include <QString>

class QMimeData;
class QWidget;

// The ways a user pastes into a text field, as a test drives them.

// Puts data on the clipboard whose owner is gone: no formats at all.
void ClearClipboardData();
// Ctrl+V into the field.
void PasteWithKeys(QWidget *field);
// The Paste entry of the field's context menu (opened on the widget that receives the
// mouse: a multi-line editor's viewport). False when the menu or the entry was not found.
bool PasteWithContextMenu(QWidget *mouseReceiver);
