/*
 * Turns the session's yes-or-no questions into calls on the PromptService, with the product name
 * as caption and a parent window chosen anew for each question.
 */
#include "ui/WindowSessionPrompts.h"

#include "core/SiteConstants.h"
#include "net/LocalText.h"
#include "ui/PromptService.h"

#include <QApplication>

QString MissingFolderText(const QString &folder)
{
    return folder + QStringLiteral(",the output folder does not exist.");
}

WindowSessionPrompts::WindowSessionPrompts(PromptService &prompts)
    : m_prompts(prompts)
{
}

bool WindowSessionPrompts::ConfirmReplace(const std::string &path)
{
    // No is the default here, so a stray Enter does not replace the file.
    return m_prompts.AskYesNo(Front(), ToWidgetText(ProductName), ToWidgetText(path) + QStringLiteral(" has existed,overite it?"),
                              false);
}

bool WindowSessionPrompts::ConfirmCreateFolder(const std::string &folder)
{
    return m_prompts.AskYesNo(Front(), ToWidgetText(ProductName),
                              MissingFolderText(ToWidgetText(folder)) + QStringLiteral("\r\ncreates a new directory?"), true);
}

QWidget *WindowSessionPrompts::Front() const
{
    QWidget *modal = QApplication::activeModalWidget();
    // The QPointer turns null once the owner is destroyed, and the box then has no parent.
    return modal != nullptr ? modal : m_owner.data();
}
