#pragma once

#include "core/VideoList.h"
#include "core/WebAddress.h"

#include <string>
#include <string_view>
#include <unordered_set>

// Gathers the items a list's reader finds, as written there: resolves each address,
// keeps http(s) ones, drops those that lead back to the list and repeats of an identity,
// reads the date, and stops at MaxListItems.
class VideoListBuilder final
{
public:
    // listAddress: the list's own; base: what its references resolve against.
    VideoListBuilder(std::string_view listAddress, std::string_view base);

    // False once the list is full: this item and any later ones are left out, and the
    // list is marked cut.
    bool Add(VideoListItem item);
    void MarkCut() { m_list.cut = true; }
    void SetTitle(std::string title) { m_list.title = std::move(title); }
    void SetFeedAddress(std::string_view reference);
    void Fail(std::string_view reason) { m_list.failure = reason; }

    VideoList Take() { return std::move(m_list); }

private:
    WebAddressResolver m_resolver;
    std::string m_self; // the list's own address, without its fragment
    std::unordered_set<std::string> m_identities;
    VideoList m_list;
};
