#pragma once

#include <QLoggingCategory>

// What the windows drop; silent unless QT_LOGGING_RULES turns "quillmark.ui" on.
Q_DECLARE_LOGGING_CATEGORY(lcUi)
