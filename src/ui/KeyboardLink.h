#pragma once

class QKeyEvent;
class QWidget;

// Labels and pictures that act on a click are links for the keyboard too: Tab reaches
// them, Enter or Space acts on them, and a focus frame shows which one has the focus.

// Lets Tab reach the link (a mouse click still gives it no focus).
void MakeKeyboardLink(QWidget &link);
// Enter, Return or Space, the keys that act on a link.
bool IsLinkActivation(const QKeyEvent &event);
// The style's focus frame around the link while it has the focus; called last in its
// paint event.
void PaintLinkFocus(QWidget &link);
