/*
 * Implements the PromptService interface with Qt's own dialogs and holds no fields, so one call
 * leaves nothing behind for the next.
 */
#pragma once

#include "ui/PromptService.h"

// The real dialogs: QMessageBox, QFileDialog and QDesktopServices.
class WidgetPromptService final : public PromptService
{
public:
    void ShowMessage(QWidget *parent, const QString &caption, const QString &text, Icon icon) override;
    bool AskYesNo(QWidget *parent, const QString &caption, const QString &text, bool yesIsDefault) override;
    Choice Choose(QWidget *parent, const QString &caption, const QString &text, const QStringList &answers) override;
    // Gives nullopt on cancel, else the folder with the platform's separators.
    std::optional<QString> PickFolder(QWidget *parent, const QString &title) override;
    void OpenWithShell(const QString &target) override;
};
