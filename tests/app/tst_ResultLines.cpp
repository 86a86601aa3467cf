/*
 * Checks the exact bytes ResultLines writes for each kind of result, as tab-separated text or as
 * one JSON object per line. Each row carries a function that makes one call on a ResultLines
 * object, and lines() runs it against a temporary file and compares what was written.
 */
#include "app/ResultLines.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cstdio>
#include <functional>

// Test columns keep their values as meta types, which this declares for the function type. It has
// to stand outside any namespace.
Q_DECLARE_METATYPE(std::function<void(ResultLines &)>)

// The line each address ends with, as a script reads it from standard output.
class tst_ResultLines final : public QObject
{
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
};

void tst_ResultLines::lines_data()
{
    using Tell = std::function<void(ResultLines &)>;
    QTest::addColumn<bool>("json");
    QTest::addColumn<Tell>("tell");
    QTest::addColumn<QByteArray>("line");

    const QString address = QStringLiteral("https://shows.example/feed.xml?item=2");
    // The tab and the line break are there on purpose: as plain text each becomes one space, so a
    // path can neither add a field nor end the line early.
    const QString path = QStringLiteral("/home/u/Videos/water/Episode\t2\n.mp4");
    // Captures by value, because the function runs in lines(), after this one has returned and its
    // locals are gone.
    const Tell skipped = [=](ResultLines &results) { results.Skipped(address, path); };
    QTest::newRow("skipped") << false << skipped
                             << QByteArray("skipped\thttps://shows.example/feed.xml?item=2\t/home/u/Videos/water/Episode 2 .mp4\n");
    QTest::newRow("skipped as JSON") << true << skipped
                                     << QJsonDocument(QJsonObject{{QStringLiteral("result"), QStringLiteral("skipped")},
                                                                  {QStringLiteral("address"), address},
                                                                  {QStringLiteral("path"), path}})
                                                .toJson(QJsonDocument::Compact)
                                            + '\n';
    // In the plain line "\r\n" becomes two spaces, one for each character, which gives "Water and
    // more". The JSON line keeps the title unchanged by escaping it.
    const Tell item = [=](ResultLines &results) {
        results.ListItem(12, QStringLiteral("tag:shows.example,2024:12"), QStringLiteral("Water\tand\r\nmore"), address);
    };
    QTest::newRow("list item") << false << item
                               << QByteArray("12\ttag:shows.example,2024:12\tWater and  more\t"
                                             "https://shows.example/feed.xml?item=2\n");
    // The keys stand in alphabetical order, as QJsonObject sorts them. Inside the raw strings \t,
    // \r and \n are JSON's own two-character escapes, and only the last piece holds a real line
    // break.
    QTest::newRow("list item as JSON")
        << true << item
        << QByteArray(R"({"address":"https://shows.example/feed.xml?item=2","identity":"tag:shows.example,2024:12",)"
                      R"("number":12,"title":"Water\tand\r\nmore"})"
                      "\n");
    QTest::newRow("saved") << false << Tell([](ResultLines &results) { results.Saved(QString(), QStringLiteral("/v/a.mp4"), 7); })
                           << QByteArray("saved\t/v/a.mp4\t7\n");
    QTest::newRow("failed") << false
                            << Tell([=](ResultLines &results) { results.Failed(address, QStringLiteral("Not found")); })
                            << QByteArray("failed\thttps://shows.example/feed.xml?item=2\tNot found\n");
}

void tst_ResultLines::lines()
{
    QFETCH(bool, json);
    QFETCH(std::function<void(ResultLines &)>, tell);
    QFETCH(QByteArray, line);
    // The system deletes this file when it is closed, so nothing is left to clean up.
    std::FILE *stream = std::tmpfile();
    QVERIFY(stream);
    ResultLines results(stream, json);

    tell(results);

    // Needed between writing and reading on one stream. It also flushes what is still buffered.
    std::rewind(stream);
    // Larger than any expected line, then cut to what was read, so extra output shows up as a
    // difference.
    QByteArray written(4096, '\0');
    written.resize(qsizetype(std::fread(written.data(), 1, std::size_t(written.size()), stream)));
    // Closed before the comparison, because a failing QCOMPARE returns at once and would leave the
    // stream open.
    std::fclose(stream);
    QCOMPARE(written, line);
}

QTEST_GUILESS_MAIN(tst_ResultLines)
#include "tst_ResultLines.moc"
