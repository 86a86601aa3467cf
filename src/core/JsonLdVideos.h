#pragma once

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
};

// Every VideoObject with a contentUrl in one JSON-LD block, at any depth (in "@graph",
// in a list, as another object's property), in the order they begin. One linear walk
// that tolerates broken JSON: nesting deeper than a bound is read over, a block cut off
// (a page still loading) yields the objects closed before the cut.
std::vector<JsonLdVideo> VideoObjectsIn(std::string_view json);
