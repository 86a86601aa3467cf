#pragma once

#include <QLoggingCategory>

// What the windows drop: warnings reach standard error; debug lines only where
// QT_LOGGING_RULES turns "quillmark.ui.debug" on.
Q_DECLARE_LOGGING_CATEGORY(lcUi)
