#pragma once

#include <optional>
#include <string>
#include <string_view>

class PromptService;
class QWidget;

// Whether the file may be written: nothing stands there, or the user agreed to replace it
// (No is the default answer).
bool MayReplace(PromptService &prompts, QWidget *parent, const std::string &path);

// The media file's path inside the output folder, when it may be written: nothing stands
// there, or the user agreed to replace it (No is the default answer).
std::optional<std::string> ApprovedTarget(PromptService &prompts, QWidget *parent, std::string_view outputFolder,
                                          std::string_view mediaFileName);
