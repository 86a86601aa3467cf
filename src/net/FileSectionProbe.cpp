#include "net/FileSectionProbe.h"

#include "core/Mp4Boxes.h"
#include "core/ResumeRules.h"
#include "net/Mp4SectionRanges.h"
#include "net/ReleaseLater.h"

#include <algorithm>
#include <utility>

FileSectionProbe::FileSectionProbe(HttpEngine &engine, RetryingFetch::Setup setup, int attempts, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_setup(std::move(setup))
    , m_attempts(attempts)
{
}

FileSectionProbe::~FileSectionProbe() = default;

void FileSectionProbe::Start(const std::string &url, const std::optional<TimeSection> &section)
{
    m_url = url;
    m_section = section;
    m_sizeKnown = false;
    m_wholeWanted = false;
    m_head.clear();
    m_fileSize = 0;
    m_validator.clear();
    m_ranges.clear();
    m_length = 0;
    m_failure = {};
    Fetch(HeadBytes);
}

void FileSectionProbe::Fetch(std::uint64_t length)
{
    m_fetch = std::make_unique<RetryingFetch>(m_engine, m_setup, m_url, m_attempts);
    m_asked = {m_head.size(), length};
    m_fetch->SetRange(m_asked);
    connect(m_fetch.get(), &RetryingFetch::dataArrived, this, &FileSectionProbe::OnData);
    // What a failed attempt brought is void.
    connect(m_fetch.get(), &RetryingFetch::restarted, this, [this] { m_head.resize(m_asked.offset); });
    connect(m_fetch.get(), &RetryingFetch::done, this, &FileSectionProbe::OnDone);
    m_fetch->Start();
}

// The first answer says whether the server gives ranges, and the file's size.
void FileSectionProbe::OnData()
{
    if (!m_sizeKnown) {
        const std::optional<ContentRange> range = ContentRangeOf(m_fetch->AnswerHeader());
        // Without ranges the whole file would come, and a file shorter than the head is
        // as good as whole: both are the other road's to fetch.
        if (!range || !range->total || static_cast<std::uint64_t>(*range->total) < m_asked.offset + m_asked.length) {
            m_wholeWanted = true;
            m_fetch->Abort();
            return;
        }
        m_fileSize = static_cast<std::uint64_t>(*range->total);
        m_validator = ValidatorOf(m_fetch->AnswerHeader());
        m_sizeKnown = true;
    }
    m_head += m_fetch->TakeData();
}

void FileSectionProbe::OnDone(const TransferResult &result)
{
    ReleaseLater(m_fetch);
    if (std::exchange(m_wholeWanted, false)) {
        Conclude(Found::Whole);
        return;
    }
    if (result.outcome != TransferResult::Outcome::Finished) {
        m_failure = result;
        Conclude(Found::Failed);
        return;
    }
    Judge();
}

void FileSectionProbe::Judge()
{
    if (!m_section) {
        Conclude(Found::Whole);
        return;
    }
    const Mp4Head head = FindMp4Index(m_head, m_fileSize);
    if (head.kind == Mp4Head::Kind::NeedMore && head.indexEnd <= MostHeadBytes) {
        // The media box's header after the index comes too: the reader looks at it.
        const std::uint64_t until = std::min(m_fileSize, std::max(head.indexEnd + 16, m_head.size() + HeadBytes));
        Fetch(until - m_head.size());
        return;
    }
    if (head.kind != Mp4Head::Kind::IndexFirst) {
        Conclude(Found::Whole);
        return;
    }
    SectionRanges found = FindSectionRanges(m_head, m_fileSize, *m_section);
    if (!found.failure.empty()) {
        Conclude(Found::Whole);
        return;
    }
    m_ranges = std::move(found.ranges);
    m_length = found.length;
    Conclude(Found::Ranges);
}

void FileSectionProbe::Abort()
{
    if (m_fetch)
        m_fetch->Abort();
}

void FileSectionProbe::Conclude(Found found)
{
    m_found = found;
    // A whole file goes on after its head only when the head is whole and its size known.
    if (found == Found::Failed || (found == Found::Whole && !m_sizeKnown)) {
        m_head.clear();
        m_fileSize = 0;
    }
    if (found != Found::Ranges)
        m_ranges.clear();
    emit done();
}
