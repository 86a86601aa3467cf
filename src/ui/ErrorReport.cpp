/*
 * Puts an error text into its standard form and hands it to the prompt service to show.
 */
#include "ui/ErrorReport.h"

#include "core/ErrorText.h"
#include "core/SiteConstants.h"
#include "net/LocalText.h"
#include "ui/PromptService.h"

void ShowErrorReport(PromptService &prompts, QWidget *parent, std::string_view text)
{
    prompts.ShowMessage(parent, ToWidgetText(ProductName), ToWidgetText(WithFullStop(text)), PromptService::Icon::Error);
}
