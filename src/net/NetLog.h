#pragma once

#include <QLoggingCategory>

// What the network layer drops or gets wrong; silent unless QT_LOGGING_RULES turns
// "quillmark.net" on.
Q_DECLARE_LOGGING_CATEGORY(lcNet)
