/*
 * Defines the network layer's log category, with warnings as its default threshold.
 */
#include "net/NetLog.h"

Q_LOGGING_CATEGORY(lcNet, "quillmark.net", QtWarningMsg)
