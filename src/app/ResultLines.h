#pragma once

#include <QByteArray>
#include <QString>

#include <cstdio>

// What a run without a window tells of each address when it ends, a line each:
// "saved<TAB>PATH<TAB>BYTES", "failed<TAB>ADDRESS<TAB>REASON" or, for an item an
// earlier run saved into the folder and whose file still stands,
// "skipped<TAB>ADDRESS<TAB>PATH"; for --list, an item of a list as
// "NUMBER<TAB>IDENTITY<TAB>TITLE<TAB>ADDRESS"; or one compact JSON object per line for
// scripts. Each line is flushed at once, so a reader sees it then.
class ResultLines final
{
public:
    ResultLines(std::FILE *stream, bool json);

    void Saved(const QString &address, const QString &path, qint64 bytes);
    void Failed(const QString &address, const QString &reason);
    void Skipped(const QString &address, const QString &path);
    void ListItem(qsizetype number, const QString &identity, const QString &title, const QString &address);

private:
    void Write(const QByteArray &line);

    std::FILE *m_stream;
    bool m_json;
};
