#pragma once

#include <QString>

// A certificate authority (ca.pem) and a certificate for 127.0.0.1 signed by it
// (server.pem, server.key), made by openssl in folder; false when openssl failed.
bool MakeTestCertificates(const QString &folder);
