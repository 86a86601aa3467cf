/*
 * Decides whether a path may be written and asks the user only when something is already there.
 * ApprovedTarget builds the path and leaves the decision to MayReplace.
 */
#include "ui/OverwriteQuestion.h"

#include "core/MediaTarget.h"
#include "core/SiteConstants.h"
#include "ui/LocalText.h"
#include "ui/PromptService.h"

#include <QFileInfo>

bool MayReplace(PromptService &prompts, QWidget *parent, const std::string &path)
{
    const QString shown = ToWidgetText(path);
    // The question comes up only if the path exists, as || stops at a true left side.
    return !QFileInfo::exists(shown)
        || prompts.AskYesNo(parent, ToWidgetText(ProductName), shown + QStringLiteral(" has existed,overite it?"), false);
}

std::optional<std::string> ApprovedTarget(PromptService &prompts, QWidget *parent, std::string_view outputFolder,
                                          std::string_view mediaFileName)
{
    std::string target = MediaTargetPath(outputFolder, mediaFileName);
    // An empty result means the user declined, not that the path was invalid.
    if (!MayReplace(prompts, parent, target))
        return std::nullopt;
    return target;
}
