/*
 * Turns each outcome into one line of bytes, in a form fixed at construction: tab-separated fields
 * in the local encoding, or a compact JSON object. The public methods build the line, and Write
 * adds the line break and sends it out.
 */
#include "app/ResultLines.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A tab or line break inside a field (an address from a list, a server's reason phrase)
// would shift the fields or start a line of its own.
QByteArray Field(const QString &text)
{
    QByteArray bytes = text.toLocal8Bit();
    for (char &byte : bytes) {
        // The cast matters where char is signed: a byte such as 0xC3 would count as negative, fall
        // below 0x20 and be blanked, spoiling UTF-8 text. "A<TAB>B" becomes "A B", one space for
        // each control byte.
        if (static_cast<unsigned char>(byte) < 0x20 || byte == '\x7f')
            byte = ' ';
    }
    return bytes;
}

QByteArray Json(const QJsonObject &object)
{
    // The compact form has no line breaks of its own and JSON escapes those inside strings, so one
    // object stays on one line.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// The stream is borrowed: nothing here closes it, so it must stay open as long as lines are
// written.
ResultLines::ResultLines(std::FILE *stream, bool json)
    : m_stream(stream)
    , m_json(json)
{
}

void ResultLines::Saved(const QString &address, const QString &path, qint64 bytes)
{
    if (m_json) {
        Write(Json({{QStringLiteral("result"), QStringLiteral("saved")},
                    {QStringLiteral("address"), address},
                    {QStringLiteral("path"), path},
                    {QStringLiteral("bytes"), bytes}}));
    } else {
        // The address appears only in the JSON form here; the text form identifies a saved file by
        // its path.
        Write("saved\t" + Field(path) + '\t' + QByteArray::number(bytes));
    }
}

void ResultLines::Failed(const QString &address, const QString &reason)
{
    if (m_json) {
        Write(Json({{QStringLiteral("result"), QStringLiteral("failed")},
                    {QStringLiteral("address"), address},
                    {QStringLiteral("reason"), reason}}));
    } else {
        Write("failed\t" + Field(address) + '\t' + Field(reason));
    }
}

void ResultLines::Skipped(const QString &address, const QString &path)
{
    if (m_json) {
        Write(Json({{QStringLiteral("result"), QStringLiteral("skipped")},
                    {QStringLiteral("address"), address},
                    {QStringLiteral("path"), path}}));
    } else {
        Write("skipped\t" + Field(address) + '\t' + Field(path));
    }
}

void ResultLines::ListItem(qsizetype number, const QString &identity, const QString &title, const QString &address)
{
    if (m_json) {
        Write(Json({{QStringLiteral("number"), number},
                    {QStringLiteral("identity"), identity},
                    {QStringLiteral("title"), title},
                    {QStringLiteral("address"), address}}));
    } else {
        Write(QByteArray::number(number) + '\t' + Field(identity) + '\t' + Field(title) + '\t' + Field(address));
    }
}

void ResultLines::Write(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, std::size_t(line.size()), m_stream);
    std::fputc('\n', m_stream);
    std::fflush(m_stream);
}
