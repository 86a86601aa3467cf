#pragma once

#include <QApplication>

class PromptService;

// The application object: the product name, icon and look, and the standard error report
// for an exception that escapes an event handler.
class QuillmarkApplication final : public QApplication
{
    Q_OBJECT

public:
    QuillmarkApplication(int &argc, char **argv, PromptService &prompts);

    bool notify(QObject *receiver, QEvent *event) override;

private:
    PromptService &m_prompts;
};
