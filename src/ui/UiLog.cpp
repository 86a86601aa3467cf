/*
 * Defines the windows' log category, with warnings and above enabled by default.
 */
#include "ui/UiLog.h"

Q_LOGGING_CATEGORY(lcUi, "quillmark.ui", QtWarningMsg)
