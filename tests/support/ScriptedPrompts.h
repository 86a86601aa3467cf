#pragma once

#include "ui/PromptService.h"

#include <QList>
#include <QQueue>
#include <QString>

// Answers the program's prompts from a script and records what was shown.
class ScriptedPrompts final : public PromptService
{
public:
    struct Shown
    {
        QString kind; // "message", "question", "choice", "folder" or "open"
        QString caption;
        QString text;
        Icon icon = Icon::Information;
        bool yesIsDefault = false;
    };

    QQueue<bool> yesNoAnswers;               // answered in order; No when empty
    QQueue<std::optional<QString>> folders;  // answered in order; cancel when empty
    QQueue<Choice> choices;                  // answered in order; cancel when empty
    QList<Shown> shown;

    void ShowMessage(QWidget *parent, const QString &caption, const QString &text, Icon icon) override;
    bool AskYesNo(QWidget *parent, const QString &caption, const QString &text, bool yesIsDefault) override;
    Choice Choose(QWidget *parent, const QString &caption, const QString &text, const QStringList &answers) override;
    std::optional<QString> PickFolder(QWidget *parent, const QString &title) override;
    void OpenWithShell(const QString &target) override;

    QStringList Texts() const;
};
