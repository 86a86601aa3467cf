#pragma once

#include <QFont>

// The font of every window: a sans-serif at 8 points, preferring faces with the widths of
// the classic dialog font the window designs were measured in.
QFont ProgramFont();
