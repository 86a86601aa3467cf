#pragma once

#include "net/SessionPrompts.h"

#include <QPointer>
#include <QWidget>

class PromptService;

// ",the output folder does not exist." after the folder.
QString MissingFolderText(const QString &folder);

// The session's questions as message boxes, over the window in front: the open modal
// window, else the owner.
class WindowSessionPrompts final : public SessionPrompts
{
public:
    explicit WindowSessionPrompts(PromptService &prompts);

    void SetOwner(QWidget *owner) { m_owner = owner; }
    bool ConfirmReplace(const std::string &path) override;
    bool ConfirmCreateFolder(const std::string &folder) override;

private:
    QWidget *Front() const;

    PromptService &m_prompts;
    QPointer<QWidget> m_owner;
};
