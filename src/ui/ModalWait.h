#pragma once

#include <functional>

class QObject;

// While another window of the program is modal, retry is run again (from the event loop)
// once it has closed, and true is returned; false when none is modal.
bool WaitForModalWindow(QObject &receiver, const std::function<void()> &retry);
