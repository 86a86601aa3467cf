/*
 * Installs the build into a temporary prefix once, then examines the result from outside: the
 * program's output, the desktop entry, the metainfo, the icons, the manual page and the package
 * documents. initTestCase() fills the prefix, and the tests then read it through paths made by
 * Installed(). External tools run through RunProgram(), which folds their exit code and text into
 * one value. Where a validator, man or the icon theme is absent from the system, the test
 * concerned skips instead of failing.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int TimeoutMs = 120000;
// Base name shared by the desktop entry, the metainfo file and the icons, and also the name the
// theme lookup asks for. All of them have to be installed under the same id for these tests to
// find them.
const QString DesktopId = QStringLiteral(QUILLMARK_DESKTOP_ID);

struct Run
{
    // Stays -1 when the program cannot start, runs over the time limit or crashes, so a comparison
    // with 0 fails in those cases as well.
    int exitCode = -1;
    QString output; // standard output and error together
};

Run RunProgram(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // One channel keeps a tool's complaints in the text that a failed check prints, whichever
    // stream it wrote them to.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // waitForFinished() is also false for a program that never started. A crash is sorted out here
    // because its exit code means nothing.
    if (!process.waitForFinished(TimeoutMs) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromLocal8Bit(process.readAll())};
}

} // namespace

// `cmake --install` of this build into a temporary prefix, checked as a desktop would
// read it.
class tst_InstalledLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void programRunsFromBin();
    void desktopEntryValidates();
    void metainfoValidates();
    void iconResolvesByItsThemeName_data();
    void iconResolvesByItsThemeName();
    void manualPageCoversTheHelp();
    void documentsOfThePackage_data();
    void documentsOfThePackage();

private:
    QString Installed(const QString &path) const { return QDir(m_prefix.path()).filePath(path); }

    QTemporaryDir m_prefix;
};

void tst_InstalledLayout::initTestCase()
{
    const Run install = RunProgram(QStringLiteral(CMAKE_COMMAND),
                                   {QStringLiteral("--install"), QStringLiteral(QUILLMARK_BUILD_FOLDER),
                                    QStringLiteral("--prefix"), m_prefix.path()});
    // A failure in initTestCase() makes Qt Test leave out the remaining tests, so none of them
    // runs against a half-filled prefix.
    QVERIFY2(install.exitCode == 0, qPrintable(install.output));
}

void tst_InstalledLayout::programRunsFromBin()
{
    const Run version = RunProgram(Installed(QStringLiteral("bin/quillmark")), {QStringLiteral("--version")});
    QCOMPARE(version.exitCode, 0);
    // The output holds standard error too, so a stray warning printed beside the version breaks
    // this exact comparison.
    QCOMPARE(version.output, QStringLiteral("Quillmark " QUILLMARK_VERSION "\n"));
}

void tst_InstalledLayout::desktopEntryValidates()
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        QSKIP("desktop-file-validate is not installed (Debian package desktop-file-utils)");
    const QString entry = Installed(QStringLiteral("share/applications/") + DesktopId + QStringLiteral(".desktop"));
    const Run check = RunProgram(validator, {entry});
    QVERIFY2(check.exitCode == 0, qPrintable(check.output));
    // The exit code alone does not settle it: a run that ends with 0 but prints a warning has to
    // fail here too.
    QVERIFY2(!check.output.contains(QStringLiteral("error:")) && !check.output.contains(QStringLiteral("warning:")),
             qPrintable(check.output));
}

void tst_InstalledLayout::metainfoValidates()
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
    if (validator.isEmpty())
        QSKIP("appstreamcli is not installed (Debian package appstream)");
    const QString metainfo =
        Installed(QStringLiteral("share/metainfo/") + DesktopId + QStringLiteral(".metainfo.xml"));
    // With --no-net the result does not depend on whether the addresses in the file can be
    // reached.
    const Run check = RunProgram(validator, {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo});
    QVERIFY2(check.exitCode == 0, qPrintable(check.output));
}

void tst_InstalledLayout::iconResolvesByItsThemeName_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("size");

    // The %1 takes the desktop id. For the scalable row the size is only what the theme lookup
    // asks for, as an SVG has no pixel size to compare.
    QTest::newRow("scalable") << QStringLiteral("scalable/apps/%1.svg") << 256;
    QTest::newRow("48 px") << QStringLiteral("48x48/apps/%1.png") << 48;
    QTest::newRow("256 px") << QStringLiteral("256x256/apps/%1.png") << 256;
}

void tst_InstalledLayout::iconResolvesByItsThemeName()
{
    QFETCH(QString, file);
    QFETCH(int, size);
    const QString path = Installed(QStringLiteral("share/icons/hicolor/") + file.arg(DesktopId));
    // Loading the file proves that it is a readable image, not merely present. The SVG row needs
    // Qt's SVG image plugin for this.
    const QImage image(path);
    QVERIFY2(!image.isNull(), qPrintable(path));
    if (!path.endsWith(QStringLiteral(".svg")))
        QCOMPARE(image.size(), QSize(size, size));

    // The theme's description comes with the desktop (Debian's hicolor-icon-theme).
    const QString index = QStringLiteral("/usr/share/icons/hicolor/index.theme");
    if (!QFileInfo::exists(index))
        QSKIP("the hicolor theme is not installed (Debian package hicolor-icon-theme)");
    const QString installedIndex = Installed(QStringLiteral("share/icons/hicolor/index.theme"));
    // The rows share one prefix and QFile::copy() never overwrites, so the first row copies the
    // index and later rows must accept the one already there.
    QVERIFY(QFileInfo::exists(installedIndex) || QFile::copy(index, installedIndex));
    // This replaces the search paths, so that the copied index and the icons beside it in the
    // prefix are what the lookup works on.
    QIcon::setThemeSearchPaths({Installed(QStringLiteral("share/icons"))});
    QIcon::setThemeName(QStringLiteral("hicolor"));
    const QIcon icon = QIcon::fromTheme(DesktopId);
    QVERIFY(!icon.isNull());
    // An icon can be found by name and still not draw, so a pixmap is requested as well.
    QVERIFY(!icon.pixmap(size, size).isNull());
}

// Every option that --help lists is in the manual page, which man formats without a
// warning.
void tst_InstalledLayout::manualPageCoversTheHelp()
{
    const QString page = Installed(QStringLiteral("share/man/man1/quillmark.1.gz"));
    const Run text = RunProgram(QStringLiteral("gzip"), {QStringLiteral("-dc"), page});
    QCOMPARE(text.exitCode, 0);
    const Run help = RunProgram(Installed(QStringLiteral("bin/quillmark")), {QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    QStringList options;
    // Takes one or two hyphens and the letters after them, unless a word character or hyphen
    // stands before. "-o, --output" gives both names, "read-only" gives nothing, and a name such
    // as "--dry-run" gives just "--dry".
    for (const QRegularExpressionMatch &match : QRegularExpression(QStringLiteral("(?<![\\w-])-{1,2}[a-z]+"))
                                                    .globalMatch(help.output))
        options.append(match.captured());
    // Without this, help text in which the pattern finds nothing would leave the loop below with
    // no work and the test would pass.
    QVERIFY(options.contains(QStringLiteral("--help")));
    for (const QString &option : options) {
        // replace() changes the string in place, so a copy is escaped and the failure message
        // still shows the option as typed. The page source writes hyphens as "\-", which makes
        // "--help" into "\-\-help".
        QString escaped = option;
        QVERIFY2(text.output.contains(escaped.replace(QLatin1Char('-'), QStringLiteral("\\-"))), qPrintable(option));
    }
    QVERIFY(text.output.contains(QStringLiteral("\"Quillmark " QUILLMARK_VERSION "\"")));

    const QString man = QStandardPaths::findExecutable(QStringLiteral("man"));
    if (man.isEmpty())
        QSKIP("man is not installed (Debian package man-db)");
    // Not RunProgram(), because the two streams have to stay apart: standard error must be empty
    // while standard output must hold the formatted page.
    QProcess format;
    format.start(man, {QStringLiteral("--warnings"), QStringLiteral("-l"), page});
    QVERIFY(format.waitForFinished(TimeoutMs));
    QCOMPARE(format.exitCode(), 0);
    QCOMPARE(QString::fromLocal8Bit(format.readAllStandardError()), QString());
    QVERIFY(QString::fromLocal8Bit(format.readAllStandardOutput()).contains(QStringLiteral("EXIT STATUS")));
}

void tst_InstalledLayout::documentsOfThePackage_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("opening");

    // The closing parenthesis and space belong to the match, so that version 1.2 would not accept
    // an entry for 1.2.1.
    QTest::newRow("changelog") << QStringLiteral("changelog.gz") << QStringLiteral("quillmark (" QUILLMARK_VERSION ") ");
    QTest::newRow("copyright")
        << QStringLiteral("copyright")
        << QStringLiteral("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n");
}

// Debian's copyright and changelog, the changelog's newest entry this version's.
void tst_InstalledLayout::documentsOfThePackage()
{
    QFETCH(QString, file);
    QFETCH(QString, opening);
    const QString path = Installed(QStringLiteral("share/doc/quillmark/") + file);
    // gzip -f passes a file that is not compressed through as it is.
    const Run text = RunProgram(QStringLiteral("gzip"), {QStringLiteral("-dcf"), path});
    QCOMPARE(text.exitCode, 0);
    // Shows just the first 200 characters on failure, since a changelog can be long.
    QVERIFY2(text.output.startsWith(opening), qPrintable(text.output.left(200)));
}

QTEST_MAIN(tst_InstalledLayout)
#include "tst_InstalledLayout.moc"
