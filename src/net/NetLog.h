#pragma once

#include <QLoggingCategory>

// What the network layer drops or gets wrong: warnings reach standard error; debug
// lines only where QT_LOGGING_RULES turns "quillmark.net.debug" on.
Q_DECLARE_LOGGING_CATEGORY(lcNet)
