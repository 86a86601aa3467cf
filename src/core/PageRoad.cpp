#include "core/PageRoad.h"

#include "core/GenericPageRules.h"

PageRoad RoadOf(std::string_view pageUrl)
{
    return IsGenericPageUrl(pageUrl) ? PageRoad::AnyPage : PageRoad::Site;
}

std::string MediaRequestCookie(PageRoad road, const std::string &visitorCookie)
{
    return road == PageRoad::Site ? visitorCookie : std::string();
}
