#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// Every message box, question, folder picker and shell open of the program goes through
// here, so tests can answer them.
class PromptService
{
public:
    enum class Icon { Information, Error };
    // The answer to a question with buttons of its own and a "Don't ask again" box.
    struct Choice
    {
        int answer = -1;       // the button's position; -1: cancelled
        bool remember = false; // the box was ticked
    };

    virtual ~PromptService() = default;

    virtual void ShowMessage(QWidget *parent, const QString &caption, const QString &text, Icon icon) = 0;
    // Yes/No question with the information icon; true for Yes.
    virtual bool AskYesNo(QWidget *parent, const QString &caption, const QString &text, bool yesIsDefault) = 0;
    // A question with these buttons (the first is the default) beside Cancel, and a
    // "Don't ask again" box.
    virtual Choice Choose(QWidget *parent, const QString &caption, const QString &text, const QStringList &answers) = 0;
    // The chosen folder, or nothing when the user cancelled.
    virtual std::optional<QString> PickFolder(QWidget *parent, const QString &title) = 0;
    // Opens a folder or web address with the desktop's handler; the outcome is not reported.
    virtual void OpenWithShell(const QString &target) = 0;
};
