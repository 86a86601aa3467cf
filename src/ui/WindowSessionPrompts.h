#pragma once

#include "net/SessionPrompts.h"

#include <QPointer>
#include <QWidget>

class PromptService;

// The session's questions as message boxes, over the window in front: the open modal
// window, else the owner.
class WindowSessionPrompts final : public SessionPrompts
{
public:
    explicit WindowSessionPrompts(PromptService &prompts);

    void SetOwner(QWidget *owner) { m_owner = owner; }
    bool ConfirmReplace(const std::string &path) override;

private:
    QWidget *Front() const;

    PromptService &m_prompts;
    QPointer<QWidget> m_owner;
};
