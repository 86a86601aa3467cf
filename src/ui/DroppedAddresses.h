#pragma once

#include <QStringList>

class QMimeData;

// The addresses in what was dropped on the window: links (a browser's link or tab), the
// lines of dropped text, and the lines of small dropped files (a list of addresses, a
// desktop's or a browser's link file, whose "URL=" lines name the address). Nothing is
// judged here: the window takes the web addresses among them as it takes given ones.
QStringList DroppedAddresses(const QMimeData &data);
