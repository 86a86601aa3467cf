/*
 * Checks a line-based request in both directions: the writer turns addresses and job texts into
 * "open" and "job" lines closed by "show-instance", and the reader takes bytes in pieces until it
 * is complete or refused. Most tests go through one helper that feeds the same bytes in pieces of
 * different sizes, since the result must not depend on where the pieces break. The rest cover the
 * limits on bytes and entries and the answer sent back.
 */
#include "core/HandOverMessage.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using State = HandOverMessage::State;

// The message read in pieces of the given size.
HandOverMessage ReadInPieces(std::string_view bytes, std::size_t piece,
                             std::size_t maxBytes = HandOverMessage::MaxBytes)
{
    HandOverMessage message(maxBytes);
    // Feeding stops once the message has left the Reading state. The piece size must not be zero,
    // or the loop would not advance; substr shortens the last piece by itself.
    for (std::size_t at = 0; at < bytes.size() && message.Current() == State::Reading; at += piece)
        message.Read(bytes.substr(at, piece));
    return message;
}

struct RequestCase
{
    std::string name;
    std::vector<std::string> addresses;
    std::vector<std::string> jobs;
};

// GoogleTest prints the row with this when a test fails. The names contain blanks, so they could
// not serve as test names.
std::ostream &operator<<(std::ostream &out, const RequestCase &c)
{
    return out << c.name;
}

class HandOverRequest : public testing::TestWithParam<RequestCase>
{
};

TEST_P(HandOverRequest, ArrivesWholeInAnyPieces)
{
    const std::string request = HandOverMessage::Request(GetParam().addresses, GetParam().jobs);
    // Single bytes and threes break inside words and percent escapes, 64 breaks inside longer
    // lines, and the last size hands over the request in one go.
    for (const std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(64), request.size()}) {
        const HandOverMessage message = ReadInPieces(request, piece);
        EXPECT_EQ(message.Current(), State::Complete) << piece;
        EXPECT_EQ(message.Addresses(), GetParam().addresses) << piece;
        EXPECT_EQ(message.Jobs(), GetParam().jobs) << piece;
    }
}

// The length 5 is given because the text begins with a zero byte, at which a plain literal would
// end.
INSTANTIATE_TEST_SUITE_P(Table, HandOverRequest, testing::Values(
    RequestCase{"bare show request", {}, {}},
    RequestCase{"addresses", {"http://www.youtube.com/watch?v=dQw4w9WgXcQ&t=1 %0A", "http://example.com/\xC3\xA9"}, {}},
    RequestCase{"lines that look like the protocol", {"show-instance", "open x\nshow-instance\n", ""}, {}},
    RequestCase{"every byte", {std::string("\0\r\n\xFF%", 5)}, {}},
    RequestCase{"jobs beside addresses", {"http://a.test/"}, {"{\"kind\": \"save\"}\njob x", std::string(16, '\0')}}));

TEST(HandOverMessage, BareShowRequestIsOneLine)
{
    EXPECT_EQ(HandOverMessage::Request({}), "show-instance\n");
    // The blank in the address is escaped, and with no jobs the request has no "job" line.
    EXPECT_EQ(HandOverMessage::Request({"a b"}), "open a%20b\nshow-instance\n");
}

struct RefusalCase
{
    std::string name;
    std::string bytes;
    std::string_view reason;
};

std::ostream &operator<<(std::ostream &out, const RefusalCase &c)
{
    return out << c.name;
}

class HandOverRefusal : public testing::TestWithParam<RefusalCase>
{
};

// In the "other line" row "open a" is read before "close" spoils the request; that address must be
// gone again afterwards.
TEST_P(HandOverRefusal, IsRefusedWithItsReasonAndNothingKept)
{
    for (const std::size_t piece : {std::size_t(1), std::size_t(7), GetParam().bytes.size()}) {
        const HandOverMessage message = ReadInPieces(GetParam().bytes, piece);
        EXPECT_EQ(message.Current(), State::Refused) << piece;
        EXPECT_EQ(message.Reason(), GetParam().reason) << piece;
        EXPECT_TRUE(message.Addresses().empty()) << piece;
        EXPECT_TRUE(message.Jobs().empty()) << piece;
    }
}

std::string Lines(std::size_t count, const std::string &line)
{
    std::string lines;
    for (std::size_t i = 0; i < count; ++i)
        lines += line + "\n";
    return lines;
}

std::string OpenLines(std::size_t count, const std::string &address)
{
    return Lines(count, "open " + address);
}

INSTANTIATE_TEST_SUITE_P(Table, HandOverRefusal, testing::Values(
    RefusalCase{"other line", "open a\nclose\nshow-instance\n", HandOverMessage::NotARequest},
    RefusalCase{"show line with a carriage return", "show-instance\r\n", HandOverMessage::NotARequest},
    RefusalCase{"17 jobs", Lines(17, "job {}") + "show-instance\n", HandOverMessage::TooManyJobs},
    RefusalCase{"10,001 addresses", OpenLines(10001, "a") + "show-instance\n", HandOverMessage::TooManyAddresses},
    RefusalCase{"more than 1 MiB in valid lines", OpenLines(20000, std::string(100, 'a')) + "show-instance\n",
                HandOverMessage::TooLong},
    RefusalCase{"more than 1 MiB in one line", "open " + std::string(2 << 20, 'a'), HandOverMessage::TooLong}));

TEST(HandOverMessage, TenThousandAddressesWithinTheCapAreTaken)
{
    const HandOverMessage message = ReadInPieces(OpenLines(10000, "a") + "show-instance\n", 4096);
    EXPECT_EQ(message.Current(), State::Complete);
    EXPECT_EQ(message.Addresses().size(), 10000u);
}

TEST(HandOverMessage, CapCountsEveryByteUpToTheShowLine)
{
    // "open abc" and "show-instance" with their line ends make 9 + 14 = 23 bytes: a cap of 23 is
    // enough, 22 is not.
    const std::string request = HandOverMessage::Request({"abc"});
    EXPECT_EQ(ReadInPieces(request, 5, request.size()).Current(), State::Complete);
    EXPECT_EQ(ReadInPieces(request, 5, request.size() - 1).Current(), State::Refused);
    // What follows a complete request is not taken.
    HandOverMessage message(request.size());
    // The surplus arrives in the same call and goes beyond the cap, yet the message stays
    // complete.
    EXPECT_EQ(message.Read(request + "open more\n"), State::Complete);
    EXPECT_EQ(message.Addresses(), std::vector<std::string>{"abc"});
}

TEST(HandOverMessage, AnswersSayShownOrWhyNot)
{
    EXPECT_EQ(HandOverMessage::RefusalReason(HandOverMessage::Refusal(HandOverMessage::TooLong)),
              std::string(HandOverMessage::TooLong));
    EXPECT_EQ(HandOverMessage::RefusalReason(HandOverMessage::Acceptance), std::nullopt);
    // An answer that broke off gives no reason either, so a missing reason alone does not mean
    // acceptance.
    EXPECT_EQ(HandOverMessage::RefusalReason("refused cut short"), std::nullopt);
}

} // namespace
