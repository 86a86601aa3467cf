/*
 * Gives the application its identity and look once, in the constructor, and then puts every event
 * through a handler that turns an escaping std::exception into an error report.
 */
#include "app/QuillmarkApplication.h"

#include "core/SiteConstants.h"
#include "ui/ErrorReport.h"
#include "net/LocalText.h"
#include "ui/ProgramFont.h"

#include <QIcon>
#include <QStyleFactory>

#include <exception>

QuillmarkApplication::QuillmarkApplication(int &argc, char **argv, PromptService &prompts)
    : QApplication(argc, argv),
      m_prompts(prompts)
{
    setApplicationName(ToWidgetText(ProductName));
    setApplicationVersion(QStringLiteral(QUILLMARK_VERSION));
    // Ties the windows to the installed desktop entry and its icon.
    setDesktopFileName(QStringLiteral(QUILLMARK_DESKTOP_ID));
    setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    setFont(ProgramFont());
    setWindowIcon(QIcon(QStringLiteral(":/images/quillmark.svg")));
}

bool QuillmarkApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        // The event loop goes on after the report; false tells the sender that the event was not
        // handled. An exception of another type passes through.
        ShowErrorReport(m_prompts, activeWindow(), error.what());
        return false;
    }
}
