/*
 * Reads a date in one of two notations, turns it into an instant in UTC and gives it back as text
 * or as seconds. Both public functions go through Instant, which tries ReadIso and then ReadRfc822
 * and checks the field ranges once for both. The readers share Cursor, which eats the text from
 * the front, so their reads must follow the order of the notation. Any text left over makes a
 * reader refuse the whole date.
 */
#include "core/FeedDate.h"

#include "core/AsciiText.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <optional>

namespace {

using namespace std::chrono;

// The fields as written, before any range check on the date or clock time. The clock fields and
// the offset stay 0 when the text leaves them out, which means midnight and UTC.
struct DateParts
{
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int offsetMinutes = 0; // the zone's distance east of UTC
};

// Reads text from the front of a view as it goes; every read fails without moving on.
class Cursor final
{
public:
    explicit Cursor(std::string_view text) : m_text(text) {}

    bool AtEnd() const { return m_text.empty(); }
    std::string_view Rest() const { return m_text; }

    // Exactly count digits (at least min and at most count when min is given).
    std::optional<int> Digits(std::size_t count, std::size_t min = 0)
    {
        // A min of 0 asks for exactly count digits; Digits(2, 1) takes one or two.
        if (min == 0)
            min = count;
        std::size_t taken = 0;
        int value = 0;
        // Stops after count digits even if more follow, so "20245" read with a count of 4 gives
        // 2024 and leaves "5". The largest count used here is 9, which still fits an int.
        while (taken < count && taken < m_text.size() && m_text[taken] >= '0' && m_text[taken] <= '9')
            value = value * 10 + (m_text[taken++] - '0');
        // The prefix is removed only after this test, which is what leaves the cursor in place on
        // failure.
        if (taken < min)
            return std::nullopt;
        m_text.remove_prefix(taken);
        return value;
    }

    bool Take(char c)
    {
        if (m_text.empty() || m_text.front() != c)
            return false;
        m_text.remove_prefix(1);
        return true;
    }

    void SkipBlanks()
    {
        while (!m_text.empty() && (m_text.front() == ' ' || m_text.front() == '\t'))
            m_text.remove_prefix(1);
    }

    // Takes everything up to a blank, a comma or the end, and leaves that delimiter for the
    // caller. The word is empty when the cursor already stands on one.
    std::string_view Word()
    {
        std::size_t end = 0;
        while (end < m_text.size() && m_text[end] != ' ' && m_text[end] != '\t' && m_text[end] != ',')
            ++end;
        const std::string_view word = m_text.substr(0, end);
        m_text.remove_prefix(end);
        return word;
    }

private:
    std::string_view m_text;
};

// "+0200", "-05:30" and "Z": the offset in minutes.
std::optional<int> NumericZone(Cursor &cursor, bool colon)
{
    if (cursor.Take('Z') || cursor.Take('z'))
        return 0;
    const bool east = cursor.Take('+');
    if (!east && !cursor.Take('-'))
        return std::nullopt;
    const std::optional<int> hours = cursor.Digits(2);
    if (!hours || (colon && !cursor.Take(':')))
        return std::nullopt;
    const std::optional<int> minutes = cursor.Digits(2);
    if (!minutes || *hours > 23 || *minutes > 59)
        return std::nullopt;
    // The sign covers the minutes too: "-05:30" is -(5 * 60 + 30) = -330.
    return (east ? 1 : -1) * (*hours * 60 + *minutes);
}

// Takes a date alone or a date with a time of at least hours and minutes. Every number has a fixed
// width, so "2024-5-1" is refused.
std::optional<DateParts> ReadIso(std::string_view text)
{
    Cursor cursor(text);
    DateParts parts;
    const std::optional<int> year = cursor.Digits(4);
    if (!year || !cursor.Take('-'))
        return std::nullopt;
    const std::optional<int> month = cursor.Digits(2);
    if (!month || !cursor.Take('-'))
        return std::nullopt;
    const std::optional<int> day = cursor.Digits(2);
    if (!day)
        return std::nullopt;
    parts.year = *year;
    parts.month = static_cast<unsigned>(*month);
    parts.day = static_cast<unsigned>(*day);
    // A date alone is complete here and means midnight UTC.
    if (cursor.AtEnd())
        return parts;
    if (!cursor.Take('T') && !cursor.Take('t') && !cursor.Take(' '))
        return std::nullopt;
    const std::optional<int> hour = cursor.Digits(2);
    if (!hour || !cursor.Take(':'))
        return std::nullopt;
    const std::optional<int> minute = cursor.Digits(2);
    if (!minute)
        return std::nullopt;
    parts.hour = *hour;
    parts.minute = *minute;
    if (cursor.Take(':')) {
        const std::optional<int> second = cursor.Digits(2);
        if (!second)
            return std::nullopt;
        parts.second = *second;
        // The fraction is checked but not kept: a point needs one to nine digits after it. A tenth
        // digit would be left over and fail as a zone.
        if (cursor.Take('.') && !cursor.Digits(9, 1))
            return std::nullopt;
    }
    // A time without a zone keeps the offset 0.
    if (cursor.AtEnd())
        return parts;
    const std::optional<int> offset = NumericZone(cursor, true);
    if (!offset || !cursor.AtEnd())
        return std::nullopt;
    parts.offsetMinutes = *offset;
    return parts;
}

// Gives 1 to 12 for the three-letter English names in any case; a full name such as "March" does
// not match.
std::optional<int> MonthNumber(std::string_view name)
{
    static constexpr std::array<std::string_view, 12> Months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (std::size_t i = 0; i < Months.size(); ++i)
        if (EqualsNoCase(name, Months[i]))
            return static_cast<int>(i) + 1;
    return std::nullopt;
}

std::optional<int> ZoneOffset(Cursor &cursor)
{
    const std::string_view rest = cursor.Rest();
    // A sign starts a numeric offset without a colon, as in "+0200"; anything else must be a name
    // in the table, whose offsets are in minutes.
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-'))
        return NumericZone(cursor, false);
    static constexpr std::array<std::pair<std::string_view, int>, 12> Zones{{{"GMT", 0},
                                                                             {"UT", 0},
                                                                             {"UTC", 0},
                                                                             {"Z", 0},
                                                                             {"EST", -300},
                                                                             {"EDT", -240},
                                                                             {"CST", -360},
                                                                             {"CDT", -300},
                                                                             {"MST", -420},
                                                                             {"MDT", -360},
                                                                             {"PST", -480},
                                                                             {"PDT", -420}}};
    const std::string_view word = cursor.Word();
    for (const auto &[name, offset] : Zones)
        if (EqualsNoCase(word, name))
            return offset;
    return std::nullopt;
}

// "[Wed, ]01 May 2024 10:30[:00] +0200"
std::optional<DateParts> ReadRfc822(std::string_view text)
{
    Cursor cursor(text);
    // Tries for a digit only to see whether a day's name comes first.
    if (!cursor.Digits(1)) {
        cursor.Word(); // the day's name, not checked
        if (!cursor.Take(','))
            return std::nullopt;
        cursor.SkipBlanks();
    } else {
        // The test above has eaten the first digit of the day, so reading starts again from the
        // whole text.
        cursor = Cursor(text);
    }
    DateParts parts;
    const std::optional<int> day = cursor.Digits(2, 1);
    cursor.SkipBlanks();
    const std::optional<int> month = MonthNumber(cursor.Word());
    cursor.SkipBlanks();
    std::optional<int> year = cursor.Digits(4, 2);
    // The three reads are judged together; a failed one leaves the cursor where it is, and nothing
    // is used before this check.
    if (!day || !month || !year)
        return std::nullopt;
    // Two-digit years turn at 50: 49 becomes 2049 and 50 becomes 1950.
    if (*year < 100)
        *year += *year < 50 ? 2000 : 1900;
    cursor.SkipBlanks();
    const std::optional<int> hour = cursor.Digits(2);
    if (!hour || !cursor.Take(':'))
        return std::nullopt;
    const std::optional<int> minute = cursor.Digits(2);
    if (!minute)
        return std::nullopt;
    if (cursor.Take(':')) {
        const std::optional<int> second = cursor.Digits(2);
        if (!second)
            return std::nullopt;
        parts.second = *second;
    }
    cursor.SkipBlanks();
    // A missing zone counts as UTC, but an unknown zone name makes the date fail.
    const std::optional<int> offset = cursor.AtEnd() ? std::optional<int>(0) : ZoneOffset(cursor);
    cursor.SkipBlanks();
    if (!offset || !cursor.AtEnd())
        return std::nullopt;
    parts.year = *year;
    parts.month = static_cast<unsigned>(*month);
    parts.day = static_cast<unsigned>(*day);
    parts.hour = *hour;
    parts.minute = *minute;
    parts.offsetMinutes = *offset;
    return parts;
}

// The instant the text names, in UTC; nothing when it names no real day or time.
std::optional<sys_seconds> Instant(std::string_view text)
{
    text = TrimControls(text);
    // The order does not change the result: the ISO form needs four digits and a hyphen at the
    // start, which the other reader cannot accept.
    std::optional<DateParts> parts = ReadIso(text);
    if (!parts)
        parts = ReadRfc822(text);
    if (!parts)
        return std::nullopt;
    const year_month_day date{year{parts->year}, month{parts->month}, day{parts->day}};
    // 60 seconds is a leap second, which the UTC form shows as the next minute's first.
    if (!date.ok() || parts->hour > 23 || parts->minute > 59 || parts->second > 60)
        return std::nullopt;
    const sys_seconds local = sys_days(date) + hours(parts->hour) + minutes(parts->minute) + seconds(parts->second);
    // The offset is the distance east of UTC, so it is taken away: 10:30 at +120 minutes is 08:30
    // UTC.
    return local - minutes(parts->offsetMinutes);
}

} // namespace

std::string UtcDate(std::string_view text)
{
    const std::optional<sys_seconds> utc = Instant(text);
    if (!utc)
        return {};
    // Rounds down, also before 1970, so the time of day is never negative: one second before the
    // epoch is 23:59:59 on 31 December 1969.
    const sys_days utcDay = floor<days>(*utc);
    const year_month_day utcDate(utcDay);
    const hh_mm_ss<seconds> time(*utc - utcDay);
    const int utcYear = static_cast<int>(utcDate.year());
    // The zone can push a date over either edge, as with the last evening of 9999 in a western
    // zone. Years outside four digits would break the order as text.
    if (utcYear < 0 || utcYear > 9999)
        return {};
    char formatted[32];
    std::snprintf(formatted, sizeof formatted, "%04d-%02u-%02uT%02d:%02d:%02dZ", utcYear,
                  static_cast<unsigned>(utcDate.month()), static_cast<unsigned>(utcDate.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return formatted;
}

std::optional<std::int64_t> DateSeconds(std::string_view text)
{
    const std::optional<sys_seconds> utc = Instant(text);
    // Failure needs its own value, because 0 and negative counts are real dates.
    if (!utc)
        return std::nullopt;
    return utc->time_since_epoch().count();
}
