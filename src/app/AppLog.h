#pragma once

#include <QLoggingCategory>

// What the program's start and hand-over drop: warnings reach standard error; debug
// lines only where QT_LOGGING_RULES turns "quillmark.app.debug" on.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
