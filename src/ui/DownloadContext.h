#pragma once

#include "net/ResolutionRun.h"

#include <string>

class HttpEngine;
class PromptService;

// What the download window works with, handed over by the window that opens it.
struct DownloadContext
{
    HttpEngine &engine;
    PromptService &prompts;
    ResolutionRun::Routing routing;
    std::string outputFolder; // of single mode's transfer
    std::string visitorCookie;
};
