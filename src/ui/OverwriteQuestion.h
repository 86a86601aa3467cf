#pragma once

#include <string>

class PromptService;
class QWidget;

// True when nothing stands at the target, or the user agreed to replace it (No is the
// default answer).
bool MayWriteTarget(PromptService &prompts, QWidget *parent, const std::string &target);
