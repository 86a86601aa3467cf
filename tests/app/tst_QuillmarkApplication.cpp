/*
 * Checks that an exception escaping from an event handler ends up as an error message to the user
 * while the application keeps running. FailingReceiver throws a chosen text, the application under
 * test catches it, and ScriptedPrompts records what would have been shown. main() builds these by
 * hand, because the test has to run inside QuillmarkApplication and share its prompts object.
 */
#include "app/QuillmarkApplication.h"
#include "support/ScriptedPrompts.h"

#include <QEvent>
#include <QTest>

#include <stdexcept>
#include <string>

namespace {

const QEvent::Type FailingEvent = QEvent::User;

// Fails in its event handler with the given text.
class FailingReceiver final : public QObject
{
public:
    std::string text;
    // Counted before the throw, so it shows deliveries even though each of them fails.
    int handled = 0;

    bool event(QEvent *event) override
    {
        if (event->type() != FailingEvent)
            return QObject::event(event);
        ++handled;
        throw std::runtime_error(text);
    }
};

} // namespace

class tst_QuillmarkApplication : public QObject
{
    Q_OBJECT

public:
    explicit tst_QuillmarkApplication(ScriptedPrompts &prompts)
        : m_prompts(prompts)
    {
    }

private slots:
    void init();
    void titledWithTheProductName();
    void escapingErrorReportedWithFullStop_data();
    void escapingErrorReportedWithFullStop();

private:
    ScriptedPrompts &m_prompts;
};

void tst_QuillmarkApplication::init()
{
    // The prompts object is shared by all tests and rows, so reports of earlier ones have to go
    // before the count is checked.
    m_prompts.shown.clear();
}

void tst_QuillmarkApplication::titledWithTheProductName()
{
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Quillmark"));
}

void tst_QuillmarkApplication::escapingErrorReportedWithFullStop_data()
{
    QTest::addColumn<bool>("posted");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    // A full stop is added where the text lacks one, and the last row shows that it is not
    // doubled.
    QTest::newRow("sent") << false << QStringLiteral("Cannot create /no/such") << QStringLiteral("Cannot create /no/such.");
    QTest::newRow("posted") << true << QStringLiteral("Unable to create directory")
                            << QStringLiteral("Unable to create directory.");
    QTest::newRow("already ends in a full stop") << true << QStringLiteral("Done.") << QStringLiteral("Done.");
}

void tst_QuillmarkApplication::escapingErrorReportedWithFullStop()
{
    QFETCH(bool, posted);
    QFETCH(QString, text);
    QFETCH(QString, shown);

    FailingReceiver receiver;
    receiver.text = text.toStdString();
    if (posted) {
        // A posted event belongs to the queue, which deletes it, so it must come from the heap.
        // The sent one below can live on the stack.
        QCoreApplication::postEvent(&receiver, new QEvent(FailingEvent));
        // Delivery of a posted event needs the event loop, which this macro runs while it waits.
        QTRY_COMPARE_WITH_TIMEOUT(m_prompts.shown.size(), 1, 5000);
    } else {
        QEvent event(FailingEvent);
        // The exception must stop inside the application: sendEvent() returns false here instead
        // of throwing into the test.
        QVERIFY(!QCoreApplication::sendEvent(&receiver, &event));
    }

    QCOMPARE(m_prompts.shown.size(), 1);
    QCOMPARE(m_prompts.shown.first().kind, QStringLiteral("message"));
    QCOMPARE(m_prompts.shown.first().caption, QStringLiteral("Quillmark"));
    QCOMPARE(m_prompts.shown.first().text, shown);
    QCOMPARE(m_prompts.shown.first().icon, PromptService::Icon::Error);

    // The application goes on delivering events after the report.
    QCoreApplication::postEvent(&receiver, new QEvent(FailingEvent));
    // The first event made the count 1, so 2 means that this one arrived as well.
    QTRY_COMPARE_WITH_TIMEOUT(receiver.handled, 2, 5000);
}

// The test runs inside the application object under test.
int main(int argc, char *argv[])
{
    // Declared first and so destroyed last, as the application and the test are both given a
    // reference to it.
    ScriptedPrompts prompts;
    QuillmarkApplication app(argc, argv, prompts);
    tst_QuillmarkApplication test(prompts);
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_QuillmarkApplication.moc"
