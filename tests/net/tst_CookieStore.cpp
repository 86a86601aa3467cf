/*
 * Checks that cookies a page sets are kept, sent to the right hosts and paths, and written to a
 * file that outlives the engine. Load() runs a transfer with the fixture server as proxy, so that
 * server answers for the addresses used here; the transfer puts the cookies into the engine's
 * CookieStore, which is then asked for the header text that fits an address. The file tests let
 * the HttpEngine go out of scope, since its destruction saves the jar, and then look at the path
 * or open a CookieStore on it.
 */
#include "net/CookieStore.h"
#include "net/HttpEngine.h"
#include "net/HttpTransfer.h"
#include "support/FixtureServer.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int Timeout = 10000;

// The first cookie is given to youtube.com and its subdomains; the second names no domain and so
// belongs to the answering host alone, and names no expiry, which makes it a session cookie.
FixtureResponse PageSettingCookies()
{
    FixtureResponse response;
    response.body = "<html>watch page</html>";
    response.headers = {
        {"Set-Cookie", "VISITOR_INFO1_LIVE=abc123; path=/; domain=.youtube.com; expires=Wed, 01 Jan 2070 00:00:00 GMT"},
        {"Set-Cookie", "PREF=f1; path=/watch"},
    };
    return response;
}

// Loads the address through the fixture as proxy and waits for the end.
bool Load(HttpEngine &engine, const FixtureServer &server, const std::string &url)
{
    engine.SetProxySource(server.proxySource());
    HttpTransfer transfer(engine);
    transfer.SetUrl(url);
    // Watches from before Start(), so the end of a quick transfer is not missed. A timeout or an
    // outcome other than Finished gives false.
    QSignalSpy done(&transfer, &HttpTransfer::requestDone);
    transfer.Start();
    return done.wait(Timeout)
        && done.at(0).at(0).value<TransferResult>().outcome == TransferResult::Outcome::Finished;
}

} // namespace

class tst_CookieStore final : public QObject
{
    Q_OBJECT

private slots:
    void pageCookiesApplyByHostAndPath_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("cookies");
        QTest::newRow("site root") << "http://www.youtube.com/" << "VISITOR_INFO1_LIVE=abc123";
        QTest::newRow("longest path first") << "http://www.youtube.com/watch?v=abc" << "PREF=f1; VISITOR_INFO1_LIVE=abc123";
        // A cookie path matches only up to a slash: /watch covers /watch and /watch/x, not
        // /watchlater.
        QTest::newRow("path boundary") << "http://www.youtube.com/watchlater" << "VISITOR_INFO1_LIVE=abc123";
        QTest::newRow("other subdomain") << "http://m.youtube.com/watch" << "VISITOR_INFO1_LIVE=abc123";
        QTest::newRow("host case, no scheme") << "WWW.YouTube.COM/" << "VISITOR_INFO1_LIVE=abc123";
        // Ends in youtube.com but without a dot before it, so it is another domain.
        QTest::newRow("look-alike host") << "http://notyoutube.com/" << "";
        QTest::newRow("other site") << "http://www.google.com/" << "";
    }

    void pageCookiesApplyByHostAndPath()
    {
        QFETCH(QString, url);
        QFETCH(QString, cookies);
        FixtureServer server;
        server.route("www.youtube.com/watch?v=abc", PageSettingCookies());
        HttpEngine engine{std::string()};
        QVERIFY(Load(engine, server, "http://www.youtube.com/watch?v=abc"));
        QCOMPARE(QString::fromStdString(engine.Cookies().CookiesFor(url.toStdString())), cookies);
    }

    void laterRequestsCarryTheCookies()
    {
        FixtureServer server;
        server.route("www.youtube.com/watch?v=abc", PageSettingCookies());
        HttpEngine engine{std::string()};
        QVERIFY(Load(engine, server, "http://www.youtube.com/watch?v=abc"));
        QVERIFY(Load(engine, server, "http://www.youtube.com/watch?v=abc"));
        QCOMPARE(server.requests().back().header("Cookie"), QByteArray("PREF=f1; VISITOR_INFO1_LIVE=abc123"));
    }

    void savedAndReloaded()
    {
        QTemporaryDir folder;
        // Neither folder exists yet, so they have to be created before the jar can be written.
        const std::string path = folder.filePath(QStringLiteral("data/Quillmark/cookies.txt")).toStdString();
        FixtureServer server;
        server.route("www.youtube.com/watch?v=abc", PageSettingCookies());
        {
            HttpEngine engine(path);
            QVERIFY(Load(engine, server, "http://www.youtube.com/watch?v=abc"));
            engine.Cookies().Save();
            QVERIFY(QFile::exists(QString::fromStdString(path)));
            // Set after the explicit save: only the save on destruction keeps it.
            FixtureResponse later;
            later.headers = {{"Set-Cookie", "LATE=1; path=/; expires=Wed, 01 Jan 2070 00:00:00 GMT"}};
            server.route("www.youtube.com/later", later);
            QVERIFY(Load(engine, server, "http://www.youtube.com/later"));
        }
        CookieStore reloaded(path);
        // PREF has no expiry yet is read back, so session cookies are written too. It comes first
        // for its longer path, /watch; LATE and VISITOR_INFO1_LIVE both have /.
        QCOMPARE(reloaded.CookiesFor("http://www.youtube.com/watch?v=x"),
                 std::string("PREF=f1; LATE=1; VISITOR_INFO1_LIVE=abc123"));
    }

    void droppedInCookieFileIsRead()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("cookies.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Tab-separated fields: domain, whether subdomains count, path, secure, expiry in Unix
        // seconds, name, value. The second expiry has long passed, so that cookie is left out; 0
        // marks a session cookie, which is read. The #HttpOnly_ prefix is part of an entry and not
        // the start of a comment.
        file.write("# Netscape HTTP Cookie File\n"
                   ".youtube.com\tTRUE\t/\tFALSE\t3155760000\tVISITOR_INFO1_LIVE\tfromBrowser\n"
                   ".youtube.com\tTRUE\t/\tFALSE\t1000000000\tEXPIRED\tgone\n"
                   "#HttpOnly_www.youtube.com\tFALSE\t/\tFALSE\t0\tSID\tsession\n");
        file.close();
        CookieStore store(path.toStdString());
        QCOMPARE(store.CookiesFor("http://www.youtube.com/"), std::string("SID=session; VISITOR_INFO1_LIVE=fromBrowser"));
    }

    // Session cookies are the user's sign-ins: the jar is the owner's alone, a new one
    // and one an earlier version left readable by others alike.
    void jarIsReadableByItsOwnerOnly_data()
    {
        QTest::addColumn<bool>("existed");
        QTest::newRow("new jar") << false;
        QTest::newRow("jar left open by an earlier run") << true;
    }

    void jarIsReadableByItsOwnerOnly()
    {
        QFETCH(bool, existed);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("cookies.txt"));
        // Creates an empty jar that group and others may read; the save must narrow these rights
        // and not just set them on new files.
        if (existed) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup));
        }
        FixtureServer server;
        server.route("www.youtube.com/watch", PageSettingCookies());
        {
            HttpEngine engine(path.toStdString());
            QVERIFY(Load(engine, server, "http://www.youtube.com/watch"));
        }
        QVERIFY(QFile::exists(path));
        QCOMPARE(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
    }
};

QTEST_GUILESS_MAIN(tst_CookieStore)
#include "tst_CookieStore.moc"
