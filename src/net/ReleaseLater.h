#pragma once

#include <memory>

// Lets go of an object that may still be inside one of its own signals: it is deleted once
// the event loop runs again. Everything else that owns a transfer simply destroys it.
template <typename Object>
void ReleaseLater(std::unique_ptr<Object> &owner)
{
    if (owner)
        owner.release()->deleteLater();
}
