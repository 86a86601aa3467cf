#include "app/AddressInput.h"
#include "app/CommandLine.h"

#include "support/ProgramCopy.h"

#include <QBuffer>
#include <QTest>

Q_DECLARE_METATYPE(CommandLine::Action)

class tst_CommandLine : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void programAnswers_data();
    void programAnswers();
    void inputLinesAreBounded();
};

void tst_CommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CommandLine::Action>("action");
    QTest::addColumn<QStringList>("addresses");

    const QString video = QStringLiteral("http://www.youtube.com/watch?v=dQw4w9WgXcQ");
    const QString other = QStringLiteral("http://www.metacafe.com/watch/1/a/");
    using Action = CommandLine::Action;
    QTest::newRow("nothing") << QStringList() << Action::Run << QStringList();
    QTest::newRow("addresses in order") << QStringList{video, other} << Action::Run << QStringList{video, other};
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << Action::ShowHelp << QStringList();
    QTest::newRow("-h with an address") << QStringList{video, QStringLiteral("-h")} << Action::ShowHelp
                                        << QStringList();
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << Action::ShowVersion << QStringList();
    QTest::newRow("-v") << QStringList{QStringLiteral("-v")} << Action::ShowVersion << QStringList();
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus"), video} << Action::Refuse
                                    << QStringList();
    QTest::newRow("more than 10,000 addresses") << QStringList(10001, video) << Action::Refuse << QStringList();
    QTest::newRow("unknown short option") << QStringList{QStringLiteral("-x")} << Action::Refuse << QStringList();
    QTest::newRow("toolkit options pass") << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"),
                                                         QStringLiteral("-session"), QStringLiteral("1a2b"),
                                                         QStringLiteral("--style=fusion"), video}
                                          << Action::Run << QStringList{video};
    QTest::newRow("the host as Chromium starts it")
        << QStringList{QStringLiteral("--native-messaging"),
                       QStringLiteral("chrome-extension://gdibfjpcanhjnlkjmidlehaplbnmbkig/")}
        << Action::NativeMessaging << QStringList();
    QTest::newRow("the host as Firefox starts it")
        << QStringList{QStringLiteral("--native-messaging"), QStringLiteral("/usr/lib/mozilla/native-messaging-hosts/x.json"),
                       QStringLiteral("quillmark@tarselsoftware.com")}
        << Action::NativeMessaging << QStringList();
    QTest::newRow("--install-browser-hosts") << QStringList{QStringLiteral("--install-browser-hosts")}
                                             << Action::InstallBrowserHosts << QStringList();
    QTest::newRow("--uninstall-browser-hosts") << QStringList{QStringLiteral("--uninstall-browser-hosts")}
                                               << Action::UninstallBrowserHosts << QStringList();
    QTest::newRow("after --, a dash is an address") << QStringList{QStringLiteral("--"), QStringLiteral("-x")}
                                                    << Action::Run << QStringList{QStringLiteral("-x")};
}

void tst_CommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Action, action);
    QFETCH(QStringList, addresses);

    const CommandLine line = CommandLine::Parse(QStringList{QStringLiteral("quillmark")} + arguments);

    QCOMPARE(line.action, action);
    QCOMPARE(line.addresses, addresses);
    QCOMPARE(line.error.isEmpty(), action != CommandLine::Action::Refuse);
}

// The program itself, with no display: help and version need none.
void tst_CommandLine::programAnswers_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("errorOutput");

    const QByteArray usage = CommandLine::Usage().toUtf8();
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0
                               << QByteArray("Quillmark " QUILLMARK_VERSION "\n") << QByteArray();
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0 << usage << QByteArray();
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus")} << 2 << QByteArray()
                                    << "quillmark: Unknown option '--bogus'.\n\n" + usage;
}

void tst_CommandLine::programAnswers()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, errorOutput);
    ProgramCopy program(QStringLiteral(QUILLMARK_EXECUTABLE));
    QVERIFY(program.Copied());
    QProcess &process = program.NewProcess(arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    process.setProcessEnvironment(environment);

    process.start();

    QVERIFY(process.waitForFinished(ProgramCopy::ProcessTimeoutMs));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    QCOMPARE(process.readAllStandardOutput(), output);
    QCOMPARE(process.readAllStandardError(), errorOutput);
}

QTEST_GUILESS_MAIN(tst_CommandLine)
// A line of standard input is read at most 64 KiB at a time: a huge one is skipped and
// told, the addresses around it still count.
void tst_CommandLine::inputLinesAreBounded()
{
    QByteArray text = "https://a.example/1\n# note\n\n";
    text += QByteArray(AddressInput::MaxLineBytes * 3, 'x') + "\n";
    text += QByteArray(AddressInput::MaxLineBytes + 1, 'y') + "\n";
    text += "  https://b.example/2  \n" + QByteArray(AddressInput::MaxLineBytes + 5, 'z');
    QBuffer input(&text);
    QVERIFY(input.open(QIODevice::ReadOnly));
    const AddressInput expanded = ExpandAddresses({QStringLiteral("https://c.example/0"), QStringLiteral("-")}, input);
    QCOMPARE(expanded.addresses, (QStringList{QStringLiteral("https://c.example/0"), QStringLiteral("https://a.example/1"),
                                              QStringLiteral("https://b.example/2")}));
    QCOMPARE(expanded.tooLong, 3);
}

#include "tst_CommandLine.moc"
