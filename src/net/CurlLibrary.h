#pragma once

// libcurl's process-wide set-up, made once at the start of main(), before the
// application object or anything else starts a thread (libcurl's global set-up must not
// run beside other threads), and undone when main() ends.
class CurlLibrary final
{
public:
    CurlLibrary(); // throws std::runtime_error when libcurl cannot start
    ~CurlLibrary();
    CurlLibrary(const CurlLibrary &) = delete;
    CurlLibrary &operator=(const CurlLibrary &) = delete;
};
