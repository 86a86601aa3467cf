#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A schema.org VideoObject of a JSON-LD block: where its file is and what it declares.
struct JsonLdVideo
{
    std::string contentUrl;
    std::string encodingFormat; // the declared media type, when there is one
    std::optional<int> height;
    std::string name;
    std::string uploadDate; // as written
    std::string thumbnailUrl; // as written; its first when it names several
    std::string description;
};

// One ListItem of a schema.org ItemList: what it lists by address (its "url", else its
// embedded item's "url" or "@id"), or the embedded VideoObject itself.
struct JsonLdListItem
{
    std::string url;
    std::string name; // its own, else its item's
    std::string date; // its item's "uploadDate" or "datePublished", as written
    std::optional<JsonLdVideo> video;
};

// What one JSON-LD block holds for lists.
struct JsonLdContent
{
    std::vector<JsonLdVideo> videos;        // every VideoObject with a contentUrl, those of lists too
    std::vector<JsonLdListItem> listItems;  // of every ItemList (not a BreadcrumbList), in order
    std::string listName;                   // the first ItemList's name that has one
    bool videosCut = false;                 // more videos than asked for were left out
    bool listItemsCut = false;              // more list items than asked for were left out
};

// Every VideoObject with a contentUrl in one JSON-LD block, at any depth (in "@graph",
// in a list, as another object's property), in the order they begin. One linear walk
// that tolerates broken JSON: nesting deeper than a bound is read over, a block cut off
// (a page still loading) yields the objects closed before the cut.
std::vector<JsonLdVideo> VideoObjectsIn(std::string_view json);

// The same walk, keeping ItemLists too; at most maxItems videos and maxItems list items
// are kept, so a hostile block holds no more than that.
JsonLdContent ReadJsonLd(std::string_view json, std::size_t maxItems);

// ReadJsonLd over every whole <script type="application/ld+json"> block of a page, in
// order; a block whose end has not arrived yet ends the search.
JsonLdContent JsonLdOfPage(std::string_view page, std::size_t maxItems);
