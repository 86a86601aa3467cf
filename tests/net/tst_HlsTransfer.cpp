/*
 * Saves HLS streams from a fixture server to disk and compares the files with the segments each
 * test made itself. A test routes a playlist and its segments, starts a StreamTransfer on the
 * shared engine, waits in the event loop for finished, then checks the outcome, the file and,
 * where it matters, the requests the server recorded. Run does this for streams that end by
 * themselves; tests that stop a stream or answer its question for a name drive Start, Stop and
 * GoOn directly. A finished stream stands under its target name, an unfinished one as a .part file
 * beside it. init and cleanup give each test row its own server, engine and folder.
 */
#include "core/TickClock.h"
#include "net/StreamTransfer.h"
#include "net/HttpEngine.h"
#include "net/SegmentWindow.h"
#include "support/FixtureServer.h"
#include "support/MpegTsWriter.h"
#include "support/ProcessMemory.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace {

constexpr int Bound = 20000; // ms: no stream here takes this long
constexpr int TsPacket = MpegTsWriter::PacketSize;
using Outcome = TransferResult::Outcome;

// AES-128-CBC with the PKCS#7 padding that EVP applies by default, as HLS segments carry it. Key
// and IV must hold 16 bytes each, since EVP reads that many through the bare pointers.
QByteArray Encrypt(const QByteArray &plain, const QByteArray &key, const QByteArray &iv)
{
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    // Padding adds 1 to 16 bytes, so 16 more than the plain size is enough: 40000 bytes become
    // 40016, a full block of padding, and 40007 become 40016 as well.
    QByteArray cipher(plain.size() + 16, Qt::Uninitialized);
    int first = 0;
    int last = 0;
    EVP_EncryptInit_ex(context, EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                       reinterpret_cast<const unsigned char *>(iv.constData()));
    EVP_EncryptUpdate(context, reinterpret_cast<unsigned char *>(cipher.data()), &first,
                      reinterpret_cast<const unsigned char *>(plain.constData()), int(plain.size()));
    // The last block goes behind the bytes the update wrote; both counts together give the true
    // length to cut the buffer to.
    EVP_EncryptFinal_ex(context, reinterpret_cast<unsigned char *>(cipher.data()) + first, &last);
    EVP_CIPHER_CTX_free(context);
    cipher.resize(first + last);
    return cipher;
}

// One block that decrypts to a padding byte of 0, which no PKCS#7 message ends with.
QByteArray BadlyPaddedBlock(const QByteArray &key, const QByteArray &iv)
{
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    const QByteArray plain(16, '\0');
    QByteArray cipher(16, Qt::Uninitialized);
    int written = 0;
    EVP_EncryptInit_ex(context, EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                       reinterpret_cast<const unsigned char *>(iv.constData()));
    // With padding off, the 16 zero bytes become exactly one block and no final call is needed.
    // With it on, a valid padding block would be due and the message would decrypt without an
    // error.
    EVP_CIPHER_CTX_set_padding(context, 0);
    EVP_EncryptUpdate(context, reinterpret_cast<unsigned char *>(cipher.data()), &written,
                      reinterpret_cast<const unsigned char *>(plain.constData()), int(plain.size()));
    EVP_CIPHER_CTX_free(context);
    return cipher;
}

// The IV an HLS segment without one of its own takes: its sequence number, big-endian.
QByteArray SequenceIv(int sequence)
{
    QByteArray iv(16, '\0');
    // Only the two low bytes are filled, so the sequence must lie within 0 to 65535. Sequence 10
    // gives fifteen zero bytes and 0x0A; 258 would end in 0x01 0x02.
    iv[15] = char(sequence & 0xFF);
    iv[14] = char(sequence >> 8);
    return iv;
}

// A file that cannot be opened gives a marker text instead of an empty array, so a missing file is
// not mistaken for an empty one in a comparison.
QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// An empty array or a cut last packet counts as a failure. Looking at each packet start shows that
// the joined segments are still aligned, as one stray byte would shift the sync bytes after it.
bool EveryPacketStartsWithSync(const QByteArray &bytes)
{
    if (bytes.isEmpty() || bytes.size() % TsPacket != 0)
        return false;
    for (qsizetype at = 0; at < bytes.size(); at += TsPacket)
        if (bytes[at] != 0x47)
            return false;
    return true;
}

// Matches the whole path with its query, as in "/k2?id=2", but not the host: the same path on two
// hosts would be counted together.
int CountRequests(const std::vector<RecordedRequest> &requests, const QByteArray &path)
{
    return int(std::count_if(requests.begin(), requests.end(), [&](const RecordedRequest &request) { return request.path == path; }));
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the table for the test
// of the same name. init and cleanup run around each row, not just around each function, so rows
// cannot see each other's routes or files.
class tst_HlsTransfer final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void masterLeadsToTheVariantOfTheQuality_data();
    void masterLeadsToTheVariantOfTheQuality();
    void aesSegmentsAreDecryptedWithOneFetchPerKey();
    void fragmentedMp4WithByteRanges_data();
    void fragmentedMp4WithByteRanges();
    void failuresAreReported_data();
    void failuresAreReported();
    void failedAttemptOfTheHeadIsWrittenAnew();
    void ffprobeAcceptsTheSavedTs();
    void progressCountsSegmentsAndEstimatesTheTotal();
    void windowHoldsSixSegments();
    void segmentsBehindASlowHeadStayBounded();
    void heldSegmentsGoOnWhereTheyStopped();
    void stopKeepsWhatWasWritten();
    void containerAsksForItsNameAndWaits_data();
    void containerAsksForItsNameAndWaits();
    void goesOnAtTheFirstSegmentNotWritten_data();
    void goesOnAtTheFirstSegmentNotWritten();

private:
    // Routes a media playlist of MPEG-TS segments under http://<hostAndFolder>/; the segments in order.
    QByteArrayList RouteTsPlaylist(const QByteArray &hostAndFolder, int segments, int blocks = 1);
    // Runs the stream to its end (bounded) and returns the result.
    TransferResult Run(StreamTransfer &transfer, const QByteArray &url, const QString &target, const ResumePoint &resume = {});
    // Only builds the path; no file is created. It needs the folder from init.
    QString Target(const QString &name) const { return m_folder->filePath(name); }

    // The engine is declared after the server, so it would also be destroyed before it if cleanup
    // did not run. Transfers are locals of the tests and hold references to the engine and the
    // clock, which outlive them.
    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<HttpEngine> m_engine;
    std::unique_ptr<QTemporaryDir> m_folder;
    SteadyTickClock m_clock;
    MpegTsWriter m_ts;
};

void tst_HlsTransfer::init()
{
    m_server = std::make_unique<FixtureServer>();
    m_engine = std::make_unique<HttpEngine>(std::string());
    // Requests go through the fixture server as their proxy, which lets made-up hosts such as
    // stream.example and cdn.example be served without any name lookup. The server must therefore
    // exist before the engine is set up.
    m_engine->SetProxySource(m_server->proxySource());
    m_folder = std::make_unique<QTemporaryDir>();
    // A new writer for each row, so the segments do not depend on which tests ran before.
    m_ts = {};
}

void tst_HlsTransfer::cleanup()
{
    // The engine goes before the server its requests run through, and the folder last, since
    // destroying it removes the files a transfer may have had open.
    m_engine.reset();
    m_server.reset();
    m_folder.reset();
}

// Segment names in the playlist are relative, so they also test resolving against the playlist's
// folder. The returned bytes are what the saved file must hold, in this order. A test that needs a
// slow or broken segment routes the same path again afterwards.
QByteArrayList tst_HlsTransfer::RouteTsPlaylist(const QByteArray &hostAndFolder, int segments, int blocks)
{
    QByteArray playlist = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:4\n";
    QByteArrayList saved;
    for (int i = 0; i < segments; ++i) {
        const QByteArray name = "seg" + QByteArray::number(i) + ".ts";
        saved += m_ts.Segment(blocks);
        m_server->route(hostAndFolder + "/" + name, FixtureResponse::Literal(saved.last()));
        playlist += "#EXTINF:4.0,\n" + name + "\n";
    }
    m_server->route(hostAndFolder + "/index.m3u8", FixtureResponse::Literal(playlist + "#EXT-X-ENDLIST\n"));
    return saved;
}

TransferResult tst_HlsTransfer::Run(StreamTransfer &transfer, const QByteArray &url, const QString &target,
                                    const ResumePoint &resume)
{
    // The spy has to be in place before Start, or an early signal would be missed.
    QSignalSpy finished(&transfer, &StreamTransfer::finished);
    // The container's own name, as its owner would give it with nothing in the way.
    const QMetaObject::Connection naming = connect(&transfer, &StreamTransfer::nameNeeded, this,
                                                   [&transfer](const std::string &path) { transfer.GoOn(path, false); });
    transfer.Start(url.toStdString(), target.toStdString(), std::string(), resume);
    // wait runs the event loop and counts only signals that arrive while it runs. A finished
    // emitted inside Start itself would thus be taken for a timeout.
    const bool ended = finished.wait(Bound);
    // The automatic answer belongs to this run; the transfer lives on in the caller.
    disconnect(naming);
    // A timeout is turned into an ordinary failed result, so the caller's check of the outcome
    // fails and the reason tells why. A second finished seen by now fails in the same way.
    if (!ended || finished.size() != 1)
        return {Outcome::Failed, "did not end in time"};
    return finished.first().first().value<TransferResult>();
}

void tst_HlsTransfer::masterLeadsToTheVariantOfTheQuality_data()
{
    QTest::addColumn<int>("quality");
    QTest::addColumn<QByteArray>("variant");
    QTest::newRow("lowest") << 0 << QByteArray("360");
    QTest::newRow("up to 720") << 2 << QByteArray("720");
    QTest::newRow("highest") << 4 << QByteArray("1080");
}

void tst_HlsTransfer::masterLeadsToTheVariantOfTheQuality()
{
    QFETCH(int, quality);
    QFETCH(QByteArray, variant);
    // The three variants have 3, 4 and 2 segments and lie in different folders, one on another
    // host, so a file made from the wrong variant cannot match.
    QHash<QByteArray, QByteArray> saved;
    saved["720"] = RouteTsPlaylist("stream.example/v/720", 3).join();
    saved["360"] = RouteTsPlaylist("stream.example/v/360", 4).join();
    saved["1080"] = RouteTsPlaylist("cdn.example/hd/1080", 2).join();
    // The lowest variant stands in the middle, so taking the first or last entry would not find
    // it. The list also has CRLF line ends, a comma inside the quoted CODECS value, and both
    // relative and absolute addresses.
    m_server->route("stream.example/v/master.m3u8",
                    FixtureResponse::Literal("#EXTM3U\r\n"
                                             "#EXT-X-STREAM-INF:BANDWIDTH=1500000,RESOLUTION=1280x720,CODECS=\"avc1.4d401f,mp4a.40.2\"\r\n"
                                             "720/index.m3u8\r\n"
                                             "#EXT-X-STREAM-INF:BANDWIDTH=600000,RESOLUTION=640x360\r\n"
                                             "360/index.m3u8\r\n"
                                             "#EXT-X-STREAM-INF:BANDWIDTH=4000000,RESOLUTION=1920x1080\r\n"
                                             "http://cdn.example/hd/1080/index.m3u8\r\n"));

    StreamTransfer transfer(*m_engine, m_clock);
    transfer.SetQuality(quality);
    const TransferResult result = Run(transfer, "http://stream.example/v/master.m3u8", Target(QStringLiteral("Clip.mp4")));
    QCOMPARE(result.outcome, Outcome::Finished);
    // The target asked for .mp4, but the segments are MPEG-TS, so the name changes to .ts and
    // nothing may be left under the old one.
    QCOMPARE(QString::fromStdString(transfer.TargetPath()), Target(QStringLiteral("Clip.ts")));
    const QByteArray bytes = FileBytes(Target(QStringLiteral("Clip.ts")));
    QVERIFY(bytes == saved[variant]);
    QVERIFY(EveryPacketStartsWithSync(bytes));
    QVERIFY(!QFile::exists(Target(QStringLiteral("Clip.mp4"))));
    // Segments of the other variants must not even be requested, and playlists as well as segments
    // must have come through the proxy.
    for (const RecordedRequest &request : m_server->requests()) {
        if (request.path.endsWith(".ts"))
            QVERIFY2(request.path.contains("/" + variant + "/"), request.path.constData());
        QVERIFY(request.viaProxy);
    }
}

void tst_HlsTransfer::aesSegmentsAreDecryptedWithOneFetchPerKey()
{
    const QByteArray firstKey = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    const QByteArray secondKey = QByteArray::fromHex("f0e0d0c0b0a090807060504030201000");
    const QByteArray ownIv = QByteArray::fromHex("0123456789abcdef0123456789abcdef");
    m_server->route("keys.example/k1", FixtureResponse::Literal(firstKey));
    m_server->route("keys.example/k2?id=2", FixtureResponse::Literal(secondKey));

    // The sequence starts at 10, so the first three segments, which have no IV of their own, take
    // the IVs 10, 11 and 12. Counting from 0 would garble the first block of each.
    QByteArray playlist = "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:10\n#EXT-X-KEY:METHOD=AES-128,URI=\"http://keys.example/k1\"\n";
    QByteArray plain;
    for (int i = 0; i < 5; ++i) {
        // A key tag holds for the segments after it until the next one, so segments 3 and 4 share
        // the second key and its explicit IV.
        if (i == 3)
            playlist += "#EXT-X-KEY:METHOD=AES-128,URI=\"http://keys.example/k2?id=2\",IV=0x" + ownIv.toHex() + "\n";
        // Odd sizes, so the padding differs from segment to segment.
        const QByteArray segment = FixtureServer::PatternBytes(i * 100000, 40000 + i * 7);
        // The plain sizes 40000, 40007, 40014, 40021 and 40028 need 16, 9, 2, 11 and 4 bytes of
        // padding. Any padding left in the file, or data cut with it, breaks the comparison with
        // the plain bytes.
        const QByteArray cipher = i < 3 ? Encrypt(segment, firstKey, SequenceIv(10 + i)) : Encrypt(segment, secondKey, ownIv);
        m_server->route("stream.example/aes/s" + QByteArray::number(i) + ".ts", FixtureResponse::Literal(cipher));
        playlist += "#EXTINF:4,\ns" + QByteArray::number(i) + ".ts\n";
        plain += segment;
    }
    m_server->route("stream.example/aes/index.m3u8", FixtureResponse::Literal(playlist + "#EXT-X-ENDLIST\n"));

    StreamTransfer transfer(*m_engine, m_clock);
    const TransferResult result = Run(transfer, "http://stream.example/aes/index.m3u8", Target(QStringLiteral("Secret.ts")));
    QCOMPARE(result.outcome, Outcome::Finished);
    QVERIFY(FileBytes(Target(QStringLiteral("Secret.ts"))) == plain);
    // Three segments use the first key and two the second, yet each key is fetched once, even
    // though segments may load side by side.
    QCOMPARE(CountRequests(m_server->requests(), "/k1"), 1);
    QCOMPARE(CountRequests(m_server->requests(), "/k2?id=2"), 1);
}

void tst_HlsTransfer::fragmentedMp4WithByteRanges_data()
{
    QTest::addColumn<bool>("servesRanges");
    QTest::newRow("ranges honoured") << true;
    QTest::newRow("whole file each time") << false;
}

void tst_HlsTransfer::fragmentedMp4WithByteRanges()
{
    QFETCH(bool, servesRanges);
    // One file holds the init section and three fragments; a fourth fragment stands alone.
    const QByteArray all = FixtureServer::PatternBytes(0, 700 + 3000 + 2500 + 4000);
    // Without range support the server sends the whole file for each request, and the transfer has
    // to cut its own part out of it. Both rows must give the same file.
    FixtureResponse whole = FixtureResponse::Literal(all);
    whole.servesRanges = servesRanges;
    m_server->route("stream.example/f/all.mp4", whole);
    const QByteArray alone = FixtureServer::PatternBytes(50000, 1234);
    m_server->route("stream.example/f/alone.m4s", FixtureResponse::Literal(alone));
    // A byte range without an offset goes on where the previous one ended: 3000@700 ends at 3700,
    // so 2500 covers 3700 to 6199 and 4000 covers 6200 to 10199. The init section from the MAP tag
    // is written first, so the parts make up the whole file again, followed by the lone fragment.
    m_server->route("stream.example/f/index.m3u8",
                    FixtureResponse::Literal("#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-MAP:URI=\"all.mp4\",BYTERANGE=\"700@0\"\n"
                                             "#EXTINF:4,\n#EXT-X-BYTERANGE:3000@700\nall.mp4\n"
                                             "#EXTINF:4,\n#EXT-X-BYTERANGE:2500\nall.mp4\n"
                                             "#EXTINF:4,\n#EXT-X-BYTERANGE:4000\nall.mp4\n"
                                             "#EXTINF:4,\nalone.m4s\n#EXT-X-ENDLIST\n"));

    StreamTransfer transfer(*m_engine, m_clock);
    const TransferResult result = Run(transfer, "http://stream.example/f/index.m3u8", Target(QStringLiteral("Movie")));
    QCOMPARE(result.outcome, Outcome::Finished);
    // The target had no ending; the one for fragmented MP4 is added.
    QCOMPARE(QString::fromStdString(transfer.TargetPath()), Target(QStringLiteral("Movie.mp4")));
    QVERIFY(FileBytes(Target(QStringLiteral("Movie.mp4"))) == all + alone);

    QList<QByteArray> ranges;
    for (const RecordedRequest &request : m_server->requests())
        if (request.path == "/f/all.mp4")
            ranges += request.header("Range");
    // Requests may arrive in any order, so they are sorted, as text: "700-3699" comes after
    // "6200-10199". The ends are inclusive, as HTTP ranges are, so 700@0 asks for 0-699.
    std::sort(ranges.begin(), ranges.end());
    QCOMPARE(ranges, (QList<QByteArray>{"bytes=0-699", "bytes=3700-6199", "bytes=6200-10199", "bytes=700-3699"}));
}

void tst_HlsTransfer::failuresAreReported_data()
{
    QTest::addColumn<QByteArray>("playlist");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("keptSegments"); // segments of the file written before the failure; -1: the short one

    QTest::newRow("segment failing for good")
        << QByteArray("#EXTM3U\n#EXTINF:4,\nseg0.ts\n#EXTINF:4,\nmissing.ts\n#EXTINF:4,\nseg1.ts\n#EXT-X-ENDLIST\n")
        << QStringLiteral("Segment 2 of 3: HTTP 404 Not Found") << 1;
    // Nothing is routed at /nokey, and the row expects a 404 for it. The address starts with a
    // slash, so it resolves against the host and not the playlist's folder.
    QTest::newRow("key missing")
        << QByteArray("#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"/nokey\"\n#EXTINF:4,\nseg0.ts\n#EXT-X-ENDLIST\n")
        << QStringLiteral("Encryption key: HTTP 404 Not Found") << 0;
    QTest::newRow("sample-aes")
        << QByteArray("#EXTM3U\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://key\"\n#EXTINF:4,\nseg0.ts\n#EXT-X-ENDLIST\n")
        << QStringLiteral("Encryption method SAMPLE-AES is not supported") << 0;
    QTest::newRow("not a playlist") << QByteArray("<html><body>Gone</body></html>") << QStringLiteral("Not an HLS playlist") << 0;
    // An AES-128 key has 16 bytes. One byte too many is read and then refused as a key, while the
    // 2000 bytes of the next row already fail as an answer, so the two rows check separate limits.
    QTest::newRow("key of 17 bytes")
        << QByteArray("#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"/key17\"\n#EXTINF:4,\nseg0.ts\n#EXT-X-ENDLIST\n")
        << QStringLiteral("Bad encryption key") << 0;
    QTest::newRow("key answer too large")
        << QByteArray("#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"/keybig\"\n#EXTINF:4,\nseg0.ts\n#EXT-X-ENDLIST\n")
        << QStringLiteral("Encryption key: Answer too large") << 0;
    QTest::newRow("bad padding")
        << QByteArray("#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"/key16\",IV=0x00000000000000000000000000000000\n"
                      "#EXTINF:4,\nbadpad.ts\n#EXT-X-ENDLIST\n")
        << QStringLiteral("Segment 1 of 1: cannot decrypt") << 0;
    // One byte above 16 MiB. The expected reason is the size and not "Not an HLS playlist", so the
    // limit has to act before the text is parsed.
    QTest::newRow("playlist too large") << QByteArray(16 * 1024 * 1024 + 1, '#') << QStringLiteral("Answer too large") << 0;
    // The range asks for 1000 bytes of a segment that has 500.
    QTest::newRow("byte range answered short")
        << QByteArray("#EXTM3U\n#EXT-X-VERSION:4\n#EXT-X-BYTERANGE:1000@0\n#EXTINF:4,\nshort.ts\n#EXT-X-ENDLIST\n")
        << QStringLiteral("Segment 1 of 1: Answer does not match its byte range") << -1;
}

void tst_HlsTransfer::failuresAreReported()
{
    QFETCH(QByteArray, playlist);
    QFETCH(QString, reason);
    QFETCH(int, keptSegments);
    const QByteArray first = m_ts.Segment(1);
    m_server->route("stream.example/bad/seg0.ts", FixtureResponse::Literal(first));
    // This segment follows the missing one and may well have loaded before the failure, yet it
    // must not reach the file, which would then have a gap.
    m_server->route("stream.example/bad/seg1.ts", FixtureResponse::Literal(m_ts.Segment(1)));
    m_server->route("stream.example/bad/index.m3u8", FixtureResponse::Literal(playlist));
    FixtureResponse missing = FixtureResponse::Literal("No such segment\n");
    missing.status = 404;
    missing.headerDelayMs = 100; // the first segment is written meanwhile
    m_server->route("stream.example/bad/missing.ts", missing);
    const QByteArray key(16, 'k');
    m_server->route("stream.example/key16", FixtureResponse::Literal(key));
    m_server->route("stream.example/key17", FixtureResponse::Literal(QByteArray(17, 'k')));
    m_server->route("stream.example/keybig", FixtureResponse::Literal(QByteArray(2000, 'k')));
    // Key and IV must be those of the "bad padding" row. With others the block would decrypt to
    // arbitrary bytes, which could by chance end in valid padding.
    m_server->route("stream.example/bad/badpad.ts", FixtureResponse::Literal(BadlyPaddedBlock(key, QByteArray(16, '\0'))));
    m_server->route("stream.example/bad/short.ts", FixtureResponse::Literal(first.left(500)));

    StreamTransfer transfer(*m_engine, m_clock);
    const TransferResult result = Run(transfer, "http://stream.example/bad/index.m3u8", Target(QStringLiteral("Broken.ts")));
    QCOMPARE(result.outcome, Outcome::Failed);
    QCOMPARE(QString::fromStdString(result.reason), reason);
    QVERIFY(!QFile::exists(Target(QStringLiteral("Broken.ts")))); // a failed stream never has its final name
    // With nothing kept there must be no .part file at all, not even an empty one. Otherwise it
    // holds exactly the bytes up to the failure.
    if (keptSegments == 0)
        QVERIFY(!QFile::exists(Target(QStringLiteral("Broken.ts.part"))));
    else if (keptSegments < 0)
        QVERIFY(FileBytes(Target(QStringLiteral("Broken.ts.part"))) == first.left(500)); // what came of it, never more
    else
        QVERIFY(FileBytes(Target(QStringLiteral("Broken.ts.part"))) == first);
    // A segment is tried three times in all, a key too.
    QCOMPARE(CountRequests(m_server->requests(), "/bad/missing.ts"), playlist.contains("missing.ts") ? 3 : 0);
    QCOMPARE(CountRequests(m_server->requests(), "/nokey"), playlist.contains("nokey") ? 3 : 0);
}

void tst_HlsTransfer::failedAttemptOfTheHeadIsWrittenAnew()
{
    // 18 blocks make the segment long enough to be cut after 30000 bytes; the check for two
    // attempts below would fail if no cut took place.
    const QByteArrayList saved = RouteTsPlaylist("stream.example/retry", 3, 18);
    FixtureResponse cut = FixtureResponse::Literal(saved[0]);
    cut.resetAfter = 30000; // the head part breaks off after part of it reached the file
    m_server->route("stream.example/retry/seg0.ts", cut);
    const FixtureResponse healthy = FixtureResponse::Literal(cut.body);
    int attempts = 0;
    // Swaps in the healthy answer as the second request comes in. This relies on the signal being
    // emitted before the server picks its answer; otherwise the second attempt would be cut too
    // and the count would reach 3.
    connect(m_server.get(), &FixtureServer::requestReceived, this, [&](const RecordedRequest &request) {
        if (request.path == "/retry/seg0.ts" && ++attempts == 2)
            m_server->route("stream.example/retry/seg0.ts", healthy);
    });

    StreamTransfer transfer(*m_engine, m_clock);
    const TransferResult result = Run(transfer, "http://stream.example/retry/index.m3u8", Target(QStringLiteral("Again.ts")));
    QCOMPARE(result.outcome, Outcome::Finished);
    QCOMPARE(attempts, 2);
    // Bytes of the broken attempt must be gone: had they stayed, the start of the first segment
    // would stand in the file twice.
    QVERIFY(FileBytes(Target(QStringLiteral("Again.ts"))) == saved.join());
}

void tst_HlsTransfer::ffprobeAcceptsTheSavedTs()
{
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    if (ffprobe.isEmpty())
        QSKIP("ffprobe is not installed");
    RouteTsPlaylist("stream.example/probe", 4);
    StreamTransfer transfer(*m_engine, m_clock);
    QCOMPARE(Run(transfer, "http://stream.example/probe/index.m3u8", Target(QStringLiteral("Probe.ts"))).outcome, Outcome::Finished);

    QProcess probe;
    // These options print bare values, one per line, without section headers or key names.
    probe.start(ffprobe, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"), QStringLiteral("stream=codec_name:format=format_name"), QStringLiteral("-of"), QStringLiteral("default=nw=1:nk=1"),
                          Target(QStringLiteral("Probe.ts"))});
    QVERIFY(probe.waitForFinished(Bound));
    QCOMPARE(probe.exitCode(), 0);
    QCOMPARE(probe.readAllStandardError(), QByteArray());
    // simplified turns the lines into one, such as "mp2 mpegts". Only its two ends are checked, so
    // a codec name printed more than once passes too.
    const QByteArray found = probe.readAllStandardOutput().simplified();
    QVERIFY2(found.startsWith("mp2 ") && found.endsWith(" mpegts"), found.constData()); // the audio stream, the format
}

void tst_HlsTransfer::progressCountsSegmentsAndEstimatesTheTotal()
{
    const QByteArrayList saved = RouteTsPlaylist("stream.example/p", 4, 5);
    // Delays of 150, 300 and 450 ms spread the segments out, so there are reports between them
    // while the total is still an estimate.
    for (int i = 1; i < saved.size(); ++i) {
        FixtureResponse later = FixtureResponse::Literal(saved[i]);
        later.headerDelayMs = 150 * i; // one segment after the other
        m_server->route("stream.example/p/seg" + QByteArray::number(i) + ".ts", later);
    }
    StreamTransfer transfer(*m_engine, m_clock);
    QStringList texts;
    QList<int> percents;
    connect(&transfer, &StreamTransfer::progressChanged, this, [&] {
        texts += QString::fromStdString(transfer.Progress().ReceivedText());
        // An unknown percentage becomes -1, which the checks below refuse: it has to be known from
        // the first report on.
        percents += transfer.Progress().Percent().value_or(-1);
    });
    QCOMPARE(Run(transfer, "http://stream.example/p/index.m3u8", Target(QStringLiteral("Steps.ts"))).outcome, Outcome::Finished);

    const QString total = QString::fromStdString(KBytesText(saved.join().size()));
    QVERIFY(!texts.isEmpty());
    // Once the stream is saved, the estimate has given way to the true size, so both numbers are
    // equal and "about" is gone.
    QCOMPARE(texts.last(), total + QStringLiteral(" of ") + total + QStringLiteral(" received"));
    QVERIFY2(!texts.filter(QStringLiteral(" of about ")).isEmpty(), qPrintable(texts.join(u'\n')));
    QCOMPARE(percents.first(), 0);
    QCOMPARE(percents.last(), 100);
    QVERIFY(std::is_sorted(percents.begin(), percents.end()));
    // Percent counts whole segments, and one of four is 25, so a value in between would mean it
    // was worked out from bytes.
    for (const int percent : percents)
        QVERIFY(percent == 0 || percent == 25 || percent == 50 || percent == 75 || percent == 100);
}

void tst_HlsTransfer::windowHoldsSixSegments()
{
    const QByteArrayList saved = RouteTsPlaylist("stream.example/w", 10);
    FixtureResponse slowHead = FixtureResponse::Literal(saved[0]);
    slowHead.headerDelayMs = 1500;
    m_server->route("stream.example/w/seg0.ts", slowHead);
    QElapsedTimer clock;
    clock.start();
    // A path never requested would read as 0 here. The file check before the comparisons shows
    // that each segment was fetched, so the times compared are real ones.
    QHash<QByteArray, qint64> requestedAt;
    connect(m_server.get(), &FixtureServer::requestReceived, this,
            [&](const RecordedRequest &request) { requestedAt.insert(request.path, clock.elapsed()); });

    StreamTransfer transfer(*m_engine, m_clock);
    QCOMPARE(Run(transfer, "http://stream.example/w/index.m3u8", Target(QStringLiteral("Window.ts"))).outcome, Outcome::Finished);
    QVERIFY(FileBytes(Target(QStringLiteral("Window.ts"))) == saved.join());
    // Segments 2 to 6 may run beside the slow first one; the seventh only once it is written.
    QVERIFY(requestedAt.value("/w/seg5.ts") < requestedAt.value("/w/seg0.ts") + 1000);
    // The head's headers take 1500 ms; 1400 leaves 100 ms for timer slack. The sixth segment has
    // to be asked for well before that, within 1000 ms.
    QVERIFY2(requestedAt.value("/w/seg6.ts") >= requestedAt.value("/w/seg0.ts") + 1400,
             qPrintable(QStringLiteral("%1 %2").arg(requestedAt.value("/w/seg0.ts")).arg(requestedAt.value("/w/seg6.ts"))));
}

// Five segments of 2 GiB behind a head that trickles: they take in no more than a small
// budget and the rest waits at the server.
void tst_HlsTransfer::segmentsBehindASlowHeadStayBounded()
{
    // 150 MiB in KiB, plus what a sanitizer build needs on top. A single one of the segments
    // behind the head would take over 2 million KiB.
    constexpr qint64 MaxGrowthKiB = 150 * 1024 + SanitizerSlackKiB;
    FixtureResponse slow = FixtureResponse::Literal(m_ts.Segment(1));
    // One packet at once, the next after 60 seconds. That is beyond Bound, so the head cannot end
    // during the test and the segments behind it keep waiting.
    slow.pieces = {{TsPacket, 0}, {TsPacket, 60000}};
    m_server->route("stream.example/h/head.ts", slow);
    FixtureResponse huge = FixtureResponse::Generated(qint64(1) << 31);
    huge.servesRanges = true;
    m_server->route("stream.example/h/huge.ts", huge);
    QByteArray playlist = "#EXTM3U\n#EXT-X-VERSION:4\n#EXT-X-TARGETDURATION:4\n#EXTINF:4.0,\nhead.ts\n";
    // 2147483648 is one more than a signed 32-bit number holds, so lengths need 64 bits on the
    // whole way.
    for (int i = 0; i < 5; ++i)
        playlist += "#EXTINF:4.0,\n#EXT-X-BYTERANGE:2147483648@0\nhuge.ts\n";
    m_server->route("stream.example/h/index.m3u8", FixtureResponse::Literal(playlist + "#EXT-X-ENDLIST\n"));

    // VmHWM, read below, is the highest resident memory of the process so far, so the base has to
    // be taken before the transfer starts.
    const qint64 before = PeakBaseKiB(QCoreApplication::applicationPid());
    StreamTransfer transfer(*m_engine, m_clock);
    QSignalSpy finished(&transfer, &StreamTransfer::finished);
    // Nobody answers nameNeeded here, so the target already ends in .ts; a stream that asked for a
    // name would wait until the timeout.
    transfer.Start("http://stream.example/h/index.m3u8", Target(QStringLiteral("Held.ts")).toStdString(), std::string());
    // Going past the budget shows that the waiting segments really load and that holding them back
    // has come into play before memory is measured.
    QTRY_VERIFY_WITH_TIMEOUT(transfer.Progress().Received() > qint64(SegmentWindow::WaitingBudget), Bound);
    // Time for a window without bounds to take in gigabytes over loopback.
    QTest::qWait(3000);
    const qint64 peak = MemoryKiB(QCoreApplication::applicationPid(), "VmHWM");
    transfer.Stop();
    QVERIFY(finished.wait(Bound));
    QVERIFY2(peak - before < MaxGrowthKiB, qPrintable(QStringLiteral("%1 KiB before, %2 KiB at the peak, %3 bytes in")
                                                          .arg(before)
                                                          .arg(peak)
                                                          .arg(transfer.Progress().Received())));
    QVERIFY(!QFile::exists(Target(QStringLiteral("Held.ts"))));
}

// Held beyond the budget while the head is slow, let go when their turn comes: not a
// byte lost or repeated where each stopped.
void tst_HlsTransfer::heldSegmentsGoOnWhereTheyStopped()
{
    constexpr qint64 Size = 20 * 1024 * 1024;
    const QByteArray head = m_ts.Segment(1);
    FixtureResponse slow = FixtureResponse::Literal(head);
    slow.pieces = {{TsPacket, 0}, {TsPacket, 1500}};
    m_server->route("stream.example/g/head.ts", slow);
    QByteArray playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4.0,\nhead.ts\n";
    for (int i = 0; i < 3; ++i) {
        FixtureResponse big = FixtureResponse::Generated(Size);
        // Each segment goes on in the pattern where the one before ended, at 0, 20971520 and
        // 41943040, so the file must equal one unbroken run of 60 MiB behind the head.
        big.generatedOffset = i * Size;
        m_server->route("stream.example/g/big" + QByteArray::number(i) + ".ts", big);
        playlist += "#EXTINF:4.0,\nbig" + QByteArray::number(i) + ".ts\n";
    }
    m_server->route("stream.example/g/index.m3u8", FixtureResponse::Literal(playlist + "#EXT-X-ENDLIST\n"));

    StreamTransfer transfer(*m_engine, m_clock);
    QCOMPARE(Run(transfer, "http://stream.example/g/index.m3u8", Target(QStringLiteral("Held.ts"))).outcome, Outcome::Finished);
    QCOMPARE(FileBytes(Target(QStringLiteral("Held.ts"))), head + FixtureServer::PatternBytes(0, 3 * Size));
}

void tst_HlsTransfer::stopKeepsWhatWasWritten()
{
    const QByteArrayList saved = RouteTsPlaylist("stream.example/s", 1, 18);
    FixtureResponse trickle = FixtureResponse::Literal(saved[0]);
    // Ten packets come at once and then nothing for 60 seconds, so the stop always hits a
    // half-loaded segment.
    trickle.pieces = {{TsPacket * 10, 0}, {TsPacket, 60000}};
    m_server->route("stream.example/s/seg0.ts", trickle);

    StreamTransfer transfer(*m_engine, m_clock);
    QSignalSpy finished(&transfer, &StreamTransfer::finished);
    // Each later report with data calls Stop again, so the transfer must bear repeated calls and
    // still emit finished once, as the last check demands.
    connect(&transfer, &StreamTransfer::progressChanged, this, [&] {
        if (transfer.Progress().Received() > 0)
            transfer.Stop(); // from a slot the data report triggered
    });
    transfer.Start("http://stream.example/s/index.m3u8", Target(QStringLiteral("Stopped.ts")).toStdString(), std::string());
    QVERIFY(finished.wait(Bound));
    QCOMPARE(finished.first().first().value<TransferResult>().outcome, Outcome::Stopped);
    QVERIFY(!transfer.IsRunning());
    QVERIFY(!QFile::exists(Target(QStringLiteral("Stopped.ts"))));
    const QByteArray kept = FileBytes(Target(QStringLiteral("Stopped.ts.part")));
    // Some bytes must have reached the file by the time of the stop, and no more than were sent.
    // The marker for a missing file would pass on size but not as a start of the segment.
    QVERIFY(kept.size() > 0 && kept.size() <= 10 * TsPacket);
    QVERIFY(saved[0].startsWith(kept));
    QCOMPARE(finished.size(), 1);
}

void tst_HlsTransfer::containerAsksForItsNameAndWaits_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("goOn");  // the owner's answer: go on (replacing) or refuse
    QTest::addColumn<bool>("saved");
    QTest::newRow("nothing there, go on") << false << true << true;
    QTest::newRow("there, replace it") << true << true << true;
    QTest::newRow("there, keep it") << true << false << false;
}

// Nothing is fetched before the owner names the file; a refusal keeps what stands there.
void tst_HlsTransfer::containerAsksForItsNameAndWaits()
{
    QFETCH(bool, exists);
    QFETCH(bool, goOn);
    QFETCH(bool, saved);
    const QByteArray segments = RouteTsPlaylist("stream.example/x", 2).join();
    if (exists) {
        // Leaving the block closes the file, so its text is on disk before the transfer looks for
        // it.
        QFile old(Target(QStringLiteral("Name.ts")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old file");
    }
    StreamTransfer transfer(*m_engine, m_clock);
    QSignalSpy asked(&transfer, &StreamTransfer::nameNeeded);
    QSignalSpy changed(&transfer, &StreamTransfer::targetChanged);
    QSignalSpy finished(&transfer, &StreamTransfer::finished);
    transfer.Start("http://stream.example/x/index.m3u8", Target(QStringLiteral("Name.mp4")).toStdString(), std::string());
    QVERIFY(asked.wait(Bound));
    // The name offered already has the container's ending, and at this point no segment has been
    // asked for.
    QCOMPARE(QString::fromStdString(asked.first().first().value<std::string>()), Target(QStringLiteral("Name.ts")));
    QCOMPARE(CountRequests(m_server->requests(), "/x/seg0.ts"), 0);
    // The second argument allows replacing a file that stands there. The refusal goes through
    // Stop, whose text comes back as the reason of the result.
    if (goOn)
        transfer.GoOn(Target(QStringLiteral("Name.ts")).toStdString(), exists);
    else
        transfer.Stop("Kept the file");
    QVERIFY(finished.wait(Bound));
    const TransferResult result = finished.first().first().value<TransferResult>();
    QCOMPARE(result.outcome, saved ? Outcome::Finished : Outcome::Stopped);
    QCOMPARE(result.reason, saved ? std::string() : std::string("Kept the file"));
    QCOMPARE(asked.size(), 1);
    // The target is reported as changed once the new name is accepted; a refusal leaves it as it
    // was.
    QCOMPARE(changed.size(), saved ? 1 : 0);
    QVERIFY(FileBytes(Target(QStringLiteral("Name.ts"))) == (saved ? segments : QByteArray("old file")));
    QCOMPARE(CountRequests(m_server->requests(), "/x/seg0.ts"), saved ? 1 : 0);
}

void tst_HlsTransfer::goesOnAtTheFirstSegmentNotWritten_data()
{
    QTest::addColumn<int>("whole");     // segments an earlier run wrote whole, as it kept them
    QTest::addColumn<int>("onDisk");    // segments the .part file holds whole
    QTest::addColumn<bool>("cutShort"); // and half of the next one
    QTest::addColumn<int>("firstAsked");

    QTest::newRow("two whole, the third cut short") << 2 << 2 << true << 2;
    // Nothing is left to fetch here; the .part file just has to get its final name. cutShort must
    // be false, since there is no sixth segment to take a half from.
    QTest::newRow("every segment written") << 5 << 5 << false << 5;
    // The kept point claims three segments but the file holds one, so going on at that offset
    // would leave a hole.
    QTest::newRow("part shorter than kept: from the start") << 3 << 1 << false << 0;
    QTest::newRow("nothing kept: from the start") << 0 << 2 << true << 0;
}

void tst_HlsTransfer::goesOnAtTheFirstSegmentNotWritten()
{
    QFETCH(int, whole);
    QFETCH(int, onDisk);
    QFETCH(bool, cutShort);
    QFETCH(int, firstAsked);
    const QByteArrayList saved = RouteTsPlaylist("stream.example/r", 5, 3);
    QByteArray part;
    for (int i = 0; i < onDisk; ++i)
        part += saved[i];
    // The point pairs a number of whole segments with their length in bytes; the second track is
    // empty. With two kept it is 2 and the size of the first two segments together.
    const ResumePoint resume{{}, {}, {TrackPoint{whole, saved.mid(0, whole).join().size()}, TrackPoint{}}};
    // In the first row this half lies beyond the kept offset and has to be dropped before the
    // third segment is written anew, or its start would appear twice.
    if (cutShort)
        part += saved[onDisk].left(saved[onDisk].size() / 2);
    QFile file(Target(QStringLiteral("Resumed.ts.part")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(part) == part.size());
    // Closing writes out buffered bytes, so the transfer sees the full length of the file.
    file.close();
    StreamTransfer transfer(*m_engine, m_clock);

    QCOMPARE(Run(transfer, "http://stream.example/r/index.m3u8", Target(QStringLiteral("Resumed.ts")), resume).outcome, Outcome::Finished);

    QVERIFY(FileBytes(Target(QStringLiteral("Resumed.ts"))) == saved.join());
    const std::vector<RecordedRequest> seen = m_server->requests();
    // With firstAsked 2, segments 0 and 1 must not be requested at all and 2 to 4 exactly once.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(CountRequests(seen, "/r/seg" + QByteArray::number(i) + ".ts"), i < firstAsked ? 0 : 1);
    // After the end the checkpoint covers the whole stream, whether its segments were fetched now
    // or taken over from the earlier run.
    QCOMPARE(transfer.Checkpoint(), (ResumePoint{{}, {}, {TrackPoint{5, saved.join().size()}, TrackPoint{}}}));
}

// Sets up a QCoreApplication, which the event loops in the tests need, without a GUI. The moc file
// is included below because the class with Q_OBJECT is declared in this source and not in a
// header.
QTEST_GUILESS_MAIN(tst_HlsTransfer)
#include "tst_HlsTransfer.moc"
