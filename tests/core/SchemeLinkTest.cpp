#include "core/SchemeLink.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

TEST(SchemeLink, NamesTheWebAddressItCarries)
{
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"quillmark:https://video.example/talk.html", "https://video.example/talk.html"},
        {"QUILLMARK:http://video.example/a.mp4?x=1", "http://video.example/a.mp4?x=1"},
        {"quillmark://save?url=https%3A%2F%2Fvideo.example%2Fv%3Fid%3D7%26t%3D3", "https://video.example/v?id=7&t=3"},
        {"quillmark://save?from=page&url=http%3A%2F%2Fa.example%2F", "http://a.example/"},
        {" quillmark:https://a.example/x \n", "https://a.example/x"},
        {"quillmark://save?url=", std::nullopt},
        {"quillmark://save?other=1", std::nullopt},
        {"quillmark:file:///etc/passwd", std::nullopt},
        {"quillmark:javascript:alert(1)", std::nullopt},
        {"quillmark://save?url=https%3A%2F%2Fa.example%2F%0Ahttps%3A%2F%2Fb.example%2F", std::nullopt},
        {"quillmark:", std::nullopt},
        {"https://a.example/", std::nullopt},
    };
    for (const auto &[link, address] : cases) {
        EXPECT_EQ(SchemeLinkAddress(link), address) << link;
        EXPECT_EQ(IsSchemeLink(link), link.find("uillmark:") != std::string::npos || link.find("UILLMARK:") != std::string::npos)
            << link;
    }
}
