#include "ui/OverwriteQuestion.h"

#include "core/MediaTarget.h"
#include "core/SiteConstants.h"
#include "ui/LocalText.h"
#include "ui/PromptService.h"

#include <QFileInfo>

std::optional<std::string> ApprovedTarget(PromptService &prompts, QWidget *parent, std::string_view outputFolder,
                                          std::string_view mediaFileName)
{
    std::string target = MediaTargetPath(outputFolder, mediaFileName);
    const QString path = ToWidgetText(target);
    if (QFileInfo::exists(path)
        && !prompts.AskYesNo(parent, ToWidgetText(ProductName), path + QStringLiteral(" has existed,overite it?"), false))
        return std::nullopt;
    return target;
}
