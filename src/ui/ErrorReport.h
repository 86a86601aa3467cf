#pragma once

#include <string_view>

class PromptService;
class QWidget;

// The standard error report: the error text with the full-stop rule, captioned with the
// product name, with the error icon.
void ShowErrorReport(PromptService &prompts, QWidget *parent, std::string_view text);
