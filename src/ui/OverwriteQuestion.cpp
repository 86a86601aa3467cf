#include "ui/OverwriteQuestion.h"

#include "core/SiteConstants.h"
#include "ui/LocalText.h"
#include "ui/PromptService.h"

#include <QFileInfo>

bool MayWriteTarget(PromptService &prompts, QWidget *parent, const std::string &target)
{
    const QString path = ToWidgetText(target);
    return !QFileInfo::exists(path)
        || prompts.AskYesNo(parent, ToWidgetText(ProductName), path + QStringLiteral(" has existed,overite it?"), false);
}
