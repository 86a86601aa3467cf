/*
 * Checks how the program's arguments are understood, for the most part by calling
 * CommandLine::Parse in this process. The tables pair arguments with the expected fields and error
 * text, and the test beside each table parses a row and compares them. Refused rows also state
 * what the fields hold afterwards, which is the same as when the option was not given. Two cases
 * go further: programAnswers starts a copy of the program and compares its output and exit code,
 * and inputLinesAreBounded feeds a buffer to ExpandAddresses in place of standard input.
 */
#include "app/AddressInput.h"
#include "app/CommandLine.h"

#include "support/ProgramCopy.h"

#include <QBuffer>
#include <QTest>

// Makes the enum known to Qt's meta-type system, through which QTest keeps the values of a table,
// so that it can be a column in parse_data. The macro belongs outside any namespace and ahead of
// that use.
Q_DECLARE_METATYPE(CommandLine::Action)

class tst_CommandLine : public QObject
{
    Q_OBJECT

private slots:
    // QTest pairs a slot with the one of the same name ending in _data: it calls that one first to
    // fill the table, then runs the test once for each row.
    void parse_data();
    void parse();
    void listOptions_data();
    void listOptions();
    void subtitlesOption_data();
    void subtitlesOption();
    void noMetadata_data();
    void noMetadata();
    void qualityOptions_data();
    void qualityOptions();
    void sectionOption_data();
    void sectionOption();
    void limitRate_data();
    void limitRate();
    void liveFromNow_data();
    void liveFromNow();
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
    // Help wins over an address given before it, and the address is not kept.
    QTest::newRow("-h with an address") << QStringList{video, QStringLiteral("-h")} << Action::ShowHelp
                                        << QStringList();
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << Action::ShowVersion << QStringList();
    QTest::newRow("-v") << QStringList{QStringLiteral("-v")} << Action::ShowVersion << QStringList();
    // Refusing drops the valid address too, so a caller cannot start half of a mistyped command.
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus"), video} << Action::Refuse
                                    << QStringList();
    // One address past the bound refuses the whole command; the list is not cut down to 10,000.
    QTest::newRow("more than 10,000 addresses") << QStringList(10001, video) << Action::Refuse << QStringList();
    QTest::newRow("unknown short option") << QStringList{QStringLiteral("-x")} << Action::Refuse << QStringList();
    // Options that Qt reads itself. Parse has to step over the separate values as well: otherwise
    // "offscreen" and "1a2b" would be taken for addresses, while here only the video is left.
    QTest::newRow("toolkit options pass") << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"),
                                                         QStringLiteral("-session"), QStringLiteral("1a2b"),
                                                         QStringLiteral("--style=fusion"), video}
                                          << Action::Run << QStringList{video};
    // The browser adds its own arguments after the program's option: Chromium the origin of the
    // calling extension, Firefox the manifest's path and the add-on's ID. In this mode they must
    // not end up among the addresses.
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
    // The same "-x" is refused as an unknown option in a row above; behind the double dash it is
    // passed on unchanged.
    QTest::newRow("after --, a dash is an address") << QStringList{QStringLiteral("--"), QStringLiteral("-x")}
                                                    << Action::Run << QStringList{QStringLiteral("-x")};
}

void tst_CommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Action, action);
    QFETCH(QStringList, addresses);

    // The program's name goes first, as in the argument list of a process; Parse is expected not
    // to take it for an address.
    const CommandLine line = CommandLine::Parse(QStringList{QStringLiteral("quillmark")} + arguments);

    QCOMPARE(line.action, action);
    QCOMPARE(line.addresses, addresses);
    // Holds in both directions: a refusal must come with an error text, and any other action must
    // come without one.
    QCOMPARE(line.error.isEmpty(), action != CommandLine::Action::Refuse);
}

void tst_CommandLine::listOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("items"); // the numbers from 1 to 9 taken, or "all"
    QTest::addColumn<int>("newest");    // 0: not given
    QTest::addColumn<bool>("list");
    QTest::addColumn<QString>("error");

    const QString feed = QStringLiteral("https://shows.example/feed.xml");
    const QStringList save{QStringLiteral("--save-to"), QStringLiteral("/tmp/water")};
    QTest::newRow("none") << save + QStringList{feed} << "all" << 0 << false << QString();
    // The range and the single number together take 1, 2, 3 and 8, the text expected here. The
    // next row gives the value behind an equals sign, and both spellings have to work.
    QTest::newRow("--items") << save + QStringList{QStringLiteral("--items"), QStringLiteral("1-3,8"), feed} << "1 2 3 8"
                             << 0 << false << QString();
    QTest::newRow("--items=") << save + QStringList{QStringLiteral("--items=5"), feed} << "5" << 0 << false << QString();
    QTest::newRow("--newest and --list") << save + QStringList{QStringLiteral("--newest"), QStringLiteral("3"),
                                                               QStringLiteral("--list"), feed}
                                         << "all" << 3 << true << QString();
    const QString badItems = QStringLiteral("--items takes item numbers from 1 to 10000 and ranges of them, such as 1-5,8.");
    // A range that runs backwards is refused, not turned round to 1-5.
    QTest::newRow("--items backwards") << save + QStringList{QStringLiteral("--items"), QStringLiteral("5-1"), feed}
                                       << "all" << 0 << false << badItems;
    // The upper end is one past the bound of 10000, and the range is refused rather than
    // shortened.
    QTest::newRow("--items past the bound") << save + QStringList{QStringLiteral("--items=1-10001"), feed} << "all" << 0
                                            << false << badItems;
    // Zero is refused, which leaves 0 free to mean "not given" in this table.
    QTest::newRow("--newest 0") << save + QStringList{QStringLiteral("--newest"), QStringLiteral("0"), feed} << "all" << 0
                                << false << QStringLiteral("--newest takes a number from 1 to 10000.");
    QTest::newRow("--newest words") << save + QStringList{QStringLiteral("--newest=all"), feed} << "all" << 0 << false
                                    << QStringLiteral("--newest takes a number from 1 to 10000.");
    // Each option is valid by itself. After the refusal neither value may remain, so the row
    // expects "all" and 0 although 1 was given for both.
    QTest::newRow("--items with --newest")
        << save + QStringList{QStringLiteral("--items=1"), QStringLiteral("--newest=1"), feed} << "all" << 0 << false
        << QStringLiteral("--items and --newest do not go together.");
    // An empty error in this table also means the action SaveTo; this row has no folder to save to
    // and is refused.
    QTest::newRow("--list without --save-to") << QStringList{QStringLiteral("--list"), feed} << "all" << 0 << false
                                              << QStringLiteral("--items, --newest and --list go with --save-to.");
}

void tst_CommandLine::limitRate_data()
{
    QTest::addColumn<QStringList>("arguments");
    // The marker is -1 and not 0, because 0 is a value a user can give: no limit.
    QTest::addColumn<qint64>("rate"); // -1: none given
    QTest::addColumn<QString>("error");
    const QStringList save{QStringLiteral("--save-to"), QStringLiteral("/tmp/videos")};
    const QString video = QStringLiteral("https://www.youtube.com/watch?v=abc");
    const QString refused = QStringLiteral("--limit-rate takes bytes per second, with K or M: 500K, 4M; 0 for no limit.");
    QTest::newRow("none") << save + QStringList{video} << qint64(-1) << QString();
    // K and M count in steps of 1024, so 4M is 4194304 bytes per second. The next row has 500k as
    // 512000, with a small letter.
    QTest::newRow("4M") << save + QStringList{QStringLiteral("--limit-rate"), QStringLiteral("4M"), video}
                        << qint64(4 * 1024 * 1024) << QString();
    QTest::newRow("500k=") << save + QStringList{QStringLiteral("--limit-rate=500k"), video} << qint64(500 * 1024)
                           << QString();
    // Must come out as a rate of 0 and not as "none given": the user asked for no limit, which is
    // different from leaving the option out.
    QTest::newRow("0: no limit") << save + QStringList{QStringLiteral("--limit-rate=0"), video} << qint64(0) << QString();
    QTest::newRow("words") << save + QStringList{QStringLiteral("--limit-rate=fast"), video} << qint64(-1) << refused;
    // The equals sign keeps the minus attached to the option, so this tests the reading of the
    // number and not that of an unknown option.
    QTest::newRow("negative") << save + QStringList{QStringLiteral("--limit-rate=-4M"), video} << qint64(-1) << refused;
    // The rate itself is well formed; it is refused for the lack of --save-to, and the field is
    // expected to stay unset.
    QTest::newRow("without --save-to") << QStringList{QStringLiteral("--limit-rate=4M"), video} << qint64(-1)
                                       << QStringLiteral("--quality, --connections, --proxy, --subtitles, --limit-rate and "
                                                         "--json go with --save-to.");
}

void tst_CommandLine::limitRate()
{
    QFETCH(QStringList, arguments);
    QFETCH(qint64, rate);
    QFETCH(QString, error);

    const CommandLine line = CommandLine::Parse(QStringList{QStringLiteral("quillmark")} + arguments);

    QCOMPARE(line.error, error);
    // An unset rate becomes -1, the table's marker, so 0 and "none given" stay apart.
    QCOMPARE(line.limitRate.value_or(-1), rate);
}

void tst_CommandLine::listOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, items);
    QFETCH(int, newest);
    QFETCH(bool, list);
    QFETCH(QString, error);

    const CommandLine line = CommandLine::Parse(QStringList{QStringLiteral("quillmark")} + arguments);

    QCOMPARE(line.error, error);
    // The expected action follows from the error column: every row without an error names a folder
    // with --save-to.
    QCOMPARE(line.action, error.isEmpty() ? CommandLine::Action::SaveTo : CommandLine::Action::Refuse);
    QStringList taken;
    // Asks for each number from 1 to 9 whether the ranges take it, so the test does not depend on
    // how the ranges are stored. Without --items the loop does not run at all. A number above 9
    // would go unseen, so the rows must stay within that span.
    for (std::size_t number = 1; line.items && number <= 9; ++number)
        if (InItemRanges(*line.items, number))
            taken << QString::number(number);
    // Without ranges the text is "all". An empty text would mean ranges that take none of the nine
    // numbers, which is a different result.
    QCOMPARE(line.items ? taken.join(QLatin1Char(' ')) : QStringLiteral("all"), items);
    QCOMPARE(line.newest.value_or(0), newest);
    QCOMPARE(line.list, list);
}

void tst_CommandLine::subtitlesOption_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("chosen"); // as SubtitleChoiceText gives it; "setting": not given
    QTest::addColumn<QString>("error");

    const QString page = QStringLiteral("https://films.example/a.m3u8");
    const QStringList save{QStringLiteral("--save-to"), QStringLiteral("/tmp/water")};
    const QString bad = QStringLiteral("--subtitles takes language tags separated by commas (de,en-GB), all or none.");
    QTest::newRow("not given") << save + QStringList{page} << QStringLiteral("setting") << QString();
    QTest::newRow("languages") << save + QStringList{QStringLiteral("--subtitles"), QStringLiteral("de,en-GB"), page}
                               << QStringLiteral("de,en-GB") << QString();
    // Capitals are accepted, and the choice comes back as "all" in small letters.
    QTest::newRow("all") << save + QStringList{QStringLiteral("--subtitles=ALL"), page} << QStringLiteral("all") << QString();
    // "none" is a choice made by the user and differs from "setting", where the option was not
    // given and the field stays unset.
    QTest::newRow("none") << save + QStringList{QStringLiteral("--subtitles=none"), page} << QStringLiteral("none") << QString();
    // The semicolon spoils the whole value: "de" is not kept from it.
    QTest::newRow("not a tag") << save + QStringList{QStringLiteral("--subtitles=de;x"), page} << QStringLiteral("setting") << bad;
    QTest::newRow("without --save-to") << QStringList{QStringLiteral("--subtitles=de"), page} << QStringLiteral("setting")
                                       << QStringLiteral("--quality, --connections, --proxy, --subtitles, --limit-rate and --json go with --save-to.");
}

void tst_CommandLine::subtitlesOption()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, chosen);
    QFETCH(QString, error);

    const CommandLine line = CommandLine::Parse(QStringList{QStringLiteral("quillmark")} + arguments);

    QCOMPARE(line.error, error);
    // The field is looked into only if it is set; otherwise the table's word "setting" stands for
    // it.
    QCOMPARE(line.subtitles ? QString::fromStdString(SubtitleChoiceText(*line.subtitles)) : QStringLiteral("setting"), chosen);
}

void tst_CommandLine::noMetadata_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("plain");
    QTest::addColumn<QString>("error");

    const QString page = QStringLiteral("https://talks.example/a.mp4");
    const QStringList save{QStringLiteral("--save-to"), QStringLiteral("/tmp/water")};
    QTest::newRow("not given") << save + QStringList{page} << false << QString();
    QTest::newRow("given") << save + QStringList{QStringLiteral("--no-metadata"), page} << true << QString();
    // The flag is expected to stay false when the command is refused, although it was given.
    QTest::newRow("without --save-to") << QStringList{QStringLiteral("--no-metadata"), page} << false
                                       << QStringLiteral("--no-metadata goes with --save-to.");
}

void tst_CommandLine::noMetadata()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, plain);
    QFETCH(QString, error);

    const CommandLine line = CommandLine::Parse(QStringList{QStringLiteral("quillmark")} + arguments);

    QCOMPARE(line.error, error);
    QCOMPARE(line.noMetadata, plain);
}

void tst_CommandLine::qualityOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("quality");
    QTest::addColumn<bool>("mp3");
    QTest::addColumn<QString>("error");

    const QString page = QStringLiteral("https://talks.example/a.m3u8");
    const QStringList save{QStringLiteral("--save-to"), QStringLiteral("/tmp/water")};
    const QString soundOnly = QStringLiteral("--audio-only");
    QTest::newRow("neither") << save + QStringList{page} << 0 << false << QString();
    QTest::newRow("--quality") << save + QStringList{QStringLiteral("--quality=3"), page} << 3 << false << QString();
    // 5 is refused here although the next row expects exactly that quality: a user can type 0 to
    // 4, and 5 is reached only through --audio-only.
    QTest::newRow("--quality past 4") << save + QStringList{QStringLiteral("--quality=5"), page} << 0 << false
                                      << QStringLiteral("--quality takes a number from 0 to 4.");
    QTest::newRow("--audio-only") << save + QStringList{soundOnly, page} << 5 << false << QString();
    // The quality goes back to 0 after the refusal; neither the 5 of --audio-only nor the 2 is
    // left behind.
    QTest::newRow("both") << save + QStringList{soundOnly, QStringLiteral("--quality=2"), page} << 0 << false
                          << QStringLiteral("--audio-only and --quality do not go together.");
    QTest::newRow("without --save-to") << QStringList{soundOnly, page} << 0 << false
                                       << QStringLiteral("--audio-only, --section and --live-from-now go with --save-to.");
    QTest::newRow("as MP3") << save + QStringList{soundOnly, QStringLiteral("--audio-format"), QStringLiteral("mp3"), page} << 5
                            << true << QString();
    // MP3 is a form for sound saved alone, so it is refused without --audio-only even when a
    // folder is given.
    QTest::newRow("MP3 of the picture") << save + QStringList{QStringLiteral("--audio-format=mp3"), page} << 0 << false
                                        << QStringLiteral("--audio-format goes with --audio-only.");
    // Both --audio-only and --save-to are absent; the message about --audio-only is the one
    // expected, so the order of these checks in Parse matters.
    QTest::newRow("MP3 without --save-to") << QStringList{QStringLiteral("--audio-format=mp3"), page} << 0 << false
                                           << QStringLiteral("--audio-format goes with --audio-only.");
    // The quality is 0 and not 5, since --audio-only is undone together with the refused format.
    QTest::newRow("another format") << save + QStringList{soundOnly, QStringLiteral("--audio-format=ogg"), page} << 0 << false
                                    << QStringLiteral("--audio-format takes mp3 (without it the sound is saved as it comes).");
}

void tst_CommandLine::sectionOption_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("label"); // of the section read; empty: none
    QTest::addColumn<QString>("error");

    const QString page = QStringLiteral("https://talks.example/a.m3u8");
    const QStringList save{QStringLiteral("--save-to"), QStringLiteral("/tmp/water")};
    const QString bad = QStringLiteral("--section takes FROM-TO or FROM- (to the end), each [h:]mm:ss[.fff] or seconds, "
                                       "TO after FROM: 1:02:10-1:05:00, 90-120.5, 1:00-.");
    QTest::newRow("not given") << save + QStringList{page} << QString() << QString();
    // Two parts are minutes and seconds, so this is second 62 to second 65. The label uses letters
    // for the units and pads the seconds to two digits.
    QTest::newRow("minutes") << save + QStringList{QStringLiteral("--section"), QStringLiteral("1:02-1:05"), page}
                             << QStringLiteral("1m02s-1m05s") << QString();
    // Three parts begin with hours: 1:02:10 is second 3730. Nothing after the dash means up to the
    // end, which the label spells out.
    QTest::newRow("to the end") << save + QStringList{QStringLiteral("--section=1:02:10-"), page}
                                << QStringLiteral("1h02m10s-end") << QString();
    // Bare numbers are seconds; TO lies before FROM, and the two are not swapped.
    QTest::newRow("backwards") << save + QStringList{QStringLiteral("--section=90-60"), page} << QString() << bad;
    // 1-2 is a valid section from second 1 to second 2; only the absence of --save-to refuses it.
    QTest::newRow("without --save-to") << QStringList{QStringLiteral("--section=1-2"), page} << QString()
                                       << QStringLiteral("--audio-only, --section and --live-from-now go with --save-to.");
}

void tst_CommandLine::liveFromNow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("fromNow");
    QTest::addColumn<QString>("error");

    const QString live = QStringLiteral("https://talks.example/live.m3u8");
    const QStringList save{QStringLiteral("--save-to"), QStringLiteral("/tmp/water")};
    QTest::newRow("not given") << save + QStringList{live} << false << QString();
    QTest::newRow("given") << save + QStringList{QStringLiteral("--live-from-now"), live} << true << QString();
    // The message is shared with --audio-only and --section, so a change to its wording touches
    // three tables.
    QTest::newRow("without --save-to") << QStringList{QStringLiteral("--live-from-now"), live} << false
                                       << QStringLiteral("--audio-only, --section and --live-from-now go with --save-to.");
}

void tst_CommandLine::liveFromNow()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, fromNow);
    QFETCH(QString, error);

    const CommandLine line = CommandLine::Parse(QStringList{QStringLiteral("quillmark")} + arguments);

    QCOMPARE(line.error, error);
    QCOMPARE(line.liveFromNow, fromNow);
}

void tst_CommandLine::sectionOption()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, label);
    QFETCH(QString, error);

    const CommandLine line = CommandLine::Parse(QStringList{QStringLiteral("quillmark")} + arguments);

    QCOMPARE(line.error, error);
    // No section gives an empty label, which is what the refused rows expect too.
    QCOMPARE(line.section ? QString::fromStdString(TimeSectionLabel(*line.section)) : QString(), label);
}

void tst_CommandLine::qualityOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, quality);
    QFETCH(bool, mp3);
    QFETCH(QString, error);

    const CommandLine line = CommandLine::Parse(QStringList{QStringLiteral("quillmark")} + arguments);

    // The error is compared first: when a row fails, its text tells more than a wrong number
    // would.
    QCOMPARE(line.error, error);
    QCOMPARE(line.quality, quality);
    QCOMPARE(line.soundAsMp3, mp3);
}

// The program itself, with no display: help and version need none.
void tst_CommandLine::programAnswers_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("errorOutput");

    // Taken from the same function the program is expected to print from, so the rows check where
    // the usage goes and what surrounds it, not its wording.
    const QByteArray usage = CommandLine::Usage().toUtf8();
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0
                               << QByteArray("Quillmark " QUILLMARK_VERSION "\n") << QByteArray();
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0 << usage << QByteArray();
    // A refusal leaves standard output empty, so a script reading it gets nothing by mistake. The
    // message, a blank line and the usage go to the error stream, and the exit code is 2.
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
    // Starts from the test's own environment and takes out the chosen Qt platform and both display
    // addresses. A program that set up its windows before answering would then have no display to
    // open. The changed set has to be handed over before start(), as a running process keeps the
    // one it began with.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    process.setProcessEnvironment(environment);

    process.start();

    QVERIFY(process.waitForFinished(ProgramCopy::ProcessTimeoutMs));
    // Checked before the exit code, which means something only if the process ended normally and
    // did not crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    QCOMPARE(process.readAllStandardOutput(), output);
    // Compared in full, so a warning on the error stream fails the rows that expect it to be
    // empty.
    QCOMPARE(process.readAllStandardError(), errorOutput);
}

// Runs the cases with a QCoreApplication, so the test program needs no display either.
QTEST_GUILESS_MAIN(tst_CommandLine)
// A line of standard input is read at most 64 KiB at a time: a huge one is skipped and
// told, the addresses around it still count.
void tst_CommandLine::inputLinesAreBounded()
{
    // One address, a note and an empty line: the last two are passed over and do not count as too
    // long.
    QByteArray text = "https://a.example/1\n# note\n\n";
    // Three times the limit in a single line. It takes several reads to get past, yet must be
    // counted once, and none of its pieces may turn up as an address.
    text += QByteArray(AddressInput::MaxLineBytes * 3, 'x') + "\n";
    // Just one byte over the limit, directly after another long line: the skipping has to stop at
    // the newline and begin afresh.
    text += QByteArray(AddressInput::MaxLineBytes + 1, 'y') + "\n";
    // The spaces around the address are expected to be trimmed. The last line is too long and has
    // no newline, so skipping it must end with the input and still count it.
    text += "  https://b.example/2  \n" + QByteArray(AddressInput::MaxLineBytes + 5, 'z');
    QBuffer input(&text);
    QVERIFY(input.open(QIODevice::ReadOnly));
    // The dash stands for the input, and the addresses read from it follow the one given before
    // it.
    const AddressInput expanded = ExpandAddresses({QStringLiteral("https://c.example/0"), QStringLiteral("-")}, input);
    QCOMPARE(expanded.addresses, (QStringList{QStringLiteral("https://c.example/0"), QStringLiteral("https://a.example/1"),
                                              QStringLiteral("https://b.example/2")}));
    // The x, y and z lines, one each.
    QCOMPARE(expanded.tooLong, 3);
}

#include "tst_CommandLine.moc"
