/*
 * Filters and normalises list items as a reader hands them over one at a time. The resolver, the
 * list's own address and the identities seen so far persist between calls.
 */
#include "core/VideoListBuilder.h"

#include "core/AsciiText.h"
#include "core/FeedDate.h"
#include "core/GenericPageRules.h"

namespace {

std::string_view WithoutFragment(std::string_view address)
{
    return address.substr(0, address.find('#'));
}

} // namespace

VideoListBuilder::VideoListBuilder(std::string_view listAddress, std::string_view base)
    : m_resolver(base)
    , m_self(WithoutFragment(ResolveWebAddress(listAddress, listAddress).value_or(std::string())))
{
}

bool VideoListBuilder::Add(VideoListItem item)
{
    // Tested before anything else, so once the list is full even a repeat marks it cut.
    if (m_list.items.size() >= MaxListItems) {
        m_list.cut = true;
        return false;
    }
    std::optional<std::string> address = m_resolver.Resolve(item.address);
    // A skipped item still returns true, as false would tell the reader the list is full.
    if (!address || WithoutFragment(*address) == m_self)
        return true;
    // The steps below need the resolved address, which also serves as the identity when none is
    // given.
    item.address = std::move(*address);
    item.media = item.media || IsDirectMediaUrl(item.address);
    item.identity = std::string(TrimControls(item.identity));
    if (item.identity.empty())
        item.identity = item.address;
    if (!m_identities.insert(item.identity).second)
        return true;
    item.title = std::string(TrimControls(item.title));
    item.date = UtcDate(item.date);
    m_list.items.push_back(std::move(item));
    return true;
}

void VideoListBuilder::SetFeedAddress(std::string_view reference)
{
    if (std::optional<std::string> address = m_resolver.Resolve(reference); address && WithoutFragment(*address) != m_self)
        m_list.feedAddress = std::move(*address);
}
