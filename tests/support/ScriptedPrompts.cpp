/*
 * Each prompt appends a record to shown and then takes its answer from the queue of its kind
 * without opening a window, so a test fills the queues beforehand and reads the records
 * afterwards.
 */
#include "support/ScriptedPrompts.h"

void ScriptedPrompts::ShowMessage(QWidget *, const QString &caption, const QString &text, Icon icon)
{
    shown.append({QStringLiteral("message"), caption, text, icon, false});
}

bool ScriptedPrompts::AskYesNo(QWidget *, const QString &caption, const QString &text, bool yesIsDefault)
{
    shown.append({QStringLiteral("question"), caption, text, Icon::Information, yesIsDefault});
    return !yesNoAnswers.isEmpty() && yesNoAnswers.dequeue();
}

PromptService::Choice ScriptedPrompts::Choose(QWidget *, const QString &caption, const QString &text,
                                             const QStringList &)
{
    shown.append({QStringLiteral("choice"), caption, text, Icon::Information, false});
    return choices.isEmpty() ? Choice{} : choices.dequeue();
}

std::optional<QString> ScriptedPrompts::PickFolder(QWidget *, const QString &title)
{
    // The title is kept as the text, so Texts() returns it along with the messages.
    shown.append({QStringLiteral("folder"), QString(), title, Icon::Information, false});
    // A queued nullopt scripts a cancel between two picked folders.
    return folders.isEmpty() ? std::nullopt : folders.dequeue();
}

void ScriptedPrompts::OpenWithShell(const QString &target)
{
    shown.append({QStringLiteral("open"), QString(), target, Icon::Information, false});
}

QStringList ScriptedPrompts::Texts() const
{
    QStringList texts;
    for (const Shown &entry : shown)
        texts.append(entry.text);
    return texts;
}
