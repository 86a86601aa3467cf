/*
 * Runs the program against a local fixture server and checks the name, the stream kinds and the
 * decoding of what it saves when only part of a video is asked for. The media and the instance
 * claim are made once, while each test row gets a fresh server and output folder. A run's result
 * is read from its tab-separated output line, then from the file on disk. One test repeats runs on
 * a single address to see which download and which are skipped.
 */
#include "app/SingleInstance.h"

#include "support/FixtureServer.h"
#include "support/MediaProbe.h"
#include "support/StreamMedia.h"
#include "support/TerminalProgram.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The run without a window saving the sound alone or a section: the options reach the
// transfer and the file's name says what it holds.
class tst_TerminalMediaParts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void partSavedUnderItsName_data();
    void partSavedUnderItsName();
    void wholeAndPartsAreSavedApart();

private:
    // Valid only between init() and cleanup(), which own the folder; nothing here creates "out"
    // itself.
    QString Out() const { return m_folder->filePath(QStringLiteral("out")); }

    StreamMedia m_media;
    std::unique_ptr<TerminalProgram> m_program;
    std::unique_ptr<SingleInstance> m_running;
    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<QTemporaryDir> m_folder;
};

void tst_TerminalMediaParts::initTestCase()
{
    QVERIFY2(m_media.Make() && m_media.MakeLong(), qPrintable(m_media.Error()));
    m_program = std::make_unique<TerminalProgram>(QStringLiteral(QUILLMARK_EXECUTABLE));
    QVERIFY(m_program->Copied());
    // Kept in a member, not a local, so that it is still there while the tests run the program.
    m_running = std::make_unique<SingleInstance>(SingleInstance::DefaultServerPath());
    QCOMPARE(m_running->Claim({}), SingleInstance::Outcome::Running);
}

void tst_TerminalMediaParts::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    m_server = std::make_unique<FixtureServer>();
    m_media.RouteHls(*m_server, "hls.example/s");
    m_media.RouteLong(*m_server, "long.example/l");
}

void tst_TerminalMediaParts::cleanup()
{
    m_server.reset();
    m_folder.reset();
}

void tst_TerminalMediaParts::partSavedUnderItsName_data()
{
    QTest::addColumn<QStringList>("arguments"); // before the address
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QStringList>("streams"); // their kinds

    QTest::newRow("--audio-only") << QStringList{QStringLiteral("--audio-only")} << QStringLiteral("http://hls.example/s/master.m3u8")
                                  << QStringLiteral("master.m4a") << QStringList{QStringLiteral("audio")};
    // The name rounds the start down and the end up to whole seconds: 3.5 becomes 0m03s and 7.5
    // becomes 0m08s.
    QTest::newRow("--section") << QStringList{QStringLiteral("--section"), QStringLiteral("3.5-7.5")}
                               << QStringLiteral("http://long.example/l/long.mpd") << QStringLiteral("long [0m03s-0m08s].mp4")
                               << QStringList{QStringLiteral("video"), QStringLiteral("audio")};
    // A section left open is named "end", and here the option and its value are one argument
    // joined by =.
    QTest::newRow("both") << QStringList{QStringLiteral("--audio-only"), QStringLiteral("--section=0:02-")}
                          << QStringLiteral("http://long.example/l/long.m3u8") << QStringLiteral("long [0m02s-end].m4a")
                          << QStringList{QStringLiteral("audio")};
}

void tst_TerminalMediaParts::partSavedUnderItsName()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, address);
    QFETCH(QString, saved);
    QFETCH(QStringList, streams);

    const TerminalProgram::Finished run = TerminalProgram::WaitFor(
        m_program->Start(QStringList{QStringLiteral("--save-to"), Out()} + arguments + QStringList{address}, m_server->port()));

    // The exit code means something only after a normal exit, so the status is checked first.
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QVERIFY2(run.exitCode == 0, run.output.constData());
    const QString path = Out() + QLatin1Char('/') + saved;
    QVERIFY2(run.output.startsWith("saved\t" + path.toUtf8() + '\t'), run.output.constData());
    // An exact list: a leftover .part or a second file would fail it too.
    QCOMPARE(QDir(Out()).entryList(QDir::Files), QStringList{saved});
    QStringList kinds;
    for (const ProbedStream &stream : ProbeStreams(path))
        kinds << stream.type;
    QCOMPARE(kinds, streams);
    QCOMPARE(DecodeErrors(path), QByteArray());
}

// The record of what was saved keeps a section and the sound alone apart from the whole
// video: none of them is skipped for another's file, each for its own.
void tst_TerminalMediaParts::wholeAndPartsAreSavedApart()
{
    const QString address = QStringLiteral("http://long.example/l/long.m3u8");
    // The path a run saved to, or what it said when it saved nothing.
    const auto save = [this, &address](const QStringList &arguments) {
        const TerminalProgram::Finished done = TerminalProgram::WaitFor(
            m_program->Start(QStringList{QStringLiteral("--save-to"), Out()} + arguments + QStringList{address}, m_server->port()));
        const QList<QByteArray> fields = done.output.trimmed().split('\t');
        // A skipped line also has three fields, so the first one decides: "saved" gives the path
        // in the second, while a skipped or failed run gives its whole output, which the checks
        // below then show.
        return done.exitCode == 0 && fields.size() == 3 && fields[0] == "saved" ? fields[1] : done.output.trimmed();
    };
    const QStringList section{QStringLiteral("--section=0:02-0:04")};
    const QStringList sound{QStringLiteral("--audio-only")};
    const QByteArray skipped = "skipped\t" + address.toUtf8() + '\t';

    const QByteArray part = save(section);
    QCOMPARE(part, (Out() + QStringLiteral("/long [0m02s-0m04s].mp4")).toUtf8());
    const QByteArray whole = save({});
    // The dot after "long" keeps the section's file, "long [0m02s-0m04s].mp4", from passing as the
    // whole one, and leaves the extension open.
    QVERIFY2(whole.startsWith(Out().toUtf8() + "/long.") && QFile::exists(QString::fromUtf8(whole)), whole.constData());
    const QByteArray soundFile = save(sound);
    QCOMPARE(soundFile, (Out() + QStringLiteral("/long.m4a")).toUtf8());
    // Asked again, each variant must name its own earlier file; a record keyed by the address
    // alone could not tell the three apart.
    QCOMPARE(save(section), skipped + part);
    QCOMPARE(save({}), skipped + whole);
    QCOMPARE(save(sound), skipped + soundFile);
}

QTEST_GUILESS_MAIN(tst_TerminalMediaParts)
#include "tst_TerminalMediaParts.moc"
