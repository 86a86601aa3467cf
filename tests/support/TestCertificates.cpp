#include "support/TestCertificates.h"

#include <QFile>
#include <QProcess>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

bool RunOpenssl(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(u"openssl"_s, arguments);
    // A missing openssl, a run over 60 seconds, a crash and a nonzero exit code all end in the
    // failure branch.
    if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    std::fprintf(stderr, "openssl failed: %s\n", process.readAll().constData());
    return false;
}

} // namespace

bool MakeTestCertificates(const QString &folder)
{
    const QString ec = u"ec_paramgen_curve:prime256v1"_s;
    QFile extensions(folder + u"/server.ext"_s);
    if (!extensions.open(QIODevice::WriteOnly) || extensions.write("subjectAltName=IP:127.0.0.1\n") < 0)
        return false;
    // Closing flushes the buffered line to disk before openssl reads the file.
    extensions.close();
    // The order is CA, then request, then signing. -nodes leaves the keys unencrypted, so no
    // passphrase is asked for.
    return RunOpenssl({u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, ec, u"-nodes"_s, u"-keyout"_s,
                       folder + u"/ca.key"_s, u"-out"_s, folder + u"/ca.pem"_s, u"-days"_s, u"2"_s, u"-subj"_s,
                       u"/CN=Quillmark test CA"_s})
        && RunOpenssl({u"req"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, ec, u"-nodes"_s, u"-keyout"_s,
                       folder + u"/server.key"_s, u"-out"_s, folder + u"/server.csr"_s, u"-subj"_s, u"/CN=127.0.0.1"_s})
        && RunOpenssl({u"x509"_s, u"-req"_s, u"-in"_s, folder + u"/server.csr"_s, u"-CA"_s, folder + u"/ca.pem"_s,
                       u"-CAkey"_s, folder + u"/ca.key"_s, u"-CAcreateserial"_s, u"-out"_s, folder + u"/server.pem"_s,
                       u"-days"_s, u"2"_s, u"-extfile"_s, extensions.fileName()});
}
