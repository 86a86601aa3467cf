#pragma once

#include <QLoggingCategory>

// What the program's start and hand-over drop; silent unless QT_LOGGING_RULES turns
// "quillmark.app" on.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
