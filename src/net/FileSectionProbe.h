#pragma once

#include "core/RangePlan.h"
#include "core/TimeSection.h"
#include "net/RetryingFetch.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HttpEngine;

// How a plain file of which only a part is kept is fetched. Its head is fetched by a
// range request; for a section (growing until the MP4 index in it is whole, up to a
// bound) the index gives the ranges that hold it. Anything else (media before the index,
// no MP4, no section) is fetched whole after the head, in ranges when the server gives
// them, so a later run goes on with them; a server without ranges gives it in one piece.
class FileSectionProbe final : public QObject
{
    Q_OBJECT

public:
    static constexpr std::uint64_t HeadBytes = 1024 * 1024;
    // An index larger than this is not worth it: the file is fetched whole.
    static constexpr std::uint64_t MostHeadBytes = 64 * 1024 * 1024;

    enum class Found
    {
        Ranges, // head, fileSize, ranges and length hold the plan
        Whole,  // the whole file; after the head when fileSize is known, else from the start
        Failed, // a request failed or was stopped: failure says why
    };

    FileSectionProbe(HttpEngine &engine, RetryingFetch::Setup setup, int attempts, QObject *parent = nullptr);
    ~FileSectionProbe() override;

    void Start(const std::string &url, const std::optional<TimeSection> &section);
    // done(Failed) follows unless it has ended.
    void Abort();
    bool IsRunning() const { return m_fetch != nullptr; }

    Found Result() const { return m_found; }
    const std::string &Head() const { return m_head; }
    std::uint64_t FileSize() const { return m_fileSize; }
    const std::vector<ByteRange> &Ranges() const { return m_ranges; }
    double Length() const { return m_length; }
    // The version the head came from (a strong ETag, else Last-Modified); empty when none.
    const std::string &Validator() const { return m_validator; }
    const TransferResult &Failure() const { return m_failure; }

signals:
    void done();

private:
    void Fetch(std::uint64_t length);
    void OnData();
    void OnDone(const TransferResult &result);
    void Judge();
    void Conclude(Found found);

    HttpEngine &m_engine;
    RetryingFetch::Setup m_setup;
    int m_attempts;
    std::string m_url;
    std::optional<TimeSection> m_section;
    std::string m_validator;
    std::unique_ptr<RetryingFetch> m_fetch;
    HlsByteRange m_asked;
    bool m_sizeKnown = false;
    bool m_wholeWanted = false; // the probe gave up on ranges, not the user
    Found m_found = Found::Whole;
    std::string m_head;
    std::uint64_t m_fileSize = 0;
    std::vector<ByteRange> m_ranges;
    double m_length = 0;
    TransferResult m_failure;
};
