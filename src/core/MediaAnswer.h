#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Answers to a page request that are a media file themselves.

// Whether a declared media type ("video/mp4; codecs=...") names video or audio, or an
// HLS playlist or DASH manifest of them.
bool IsMediaType(std::string_view type);

// The value of an answer's first header of that name (ignoring ASCII case), blanks
// trimmed; the header lines in arrival order, status line first.
std::optional<std::string_view> HeaderValue(const std::vector<std::string> &headerLines, std::string_view name);

// The status code of an answer, given by its header lines in arrival order (status line
// first); 0 when it has none.
int StatusCodeOf(const std::vector<std::string> &headerLines);

// Whether a final answer, given by its header lines in arrival order (status line
// first), is a successful one whose Content-Type is video or audio.
bool IsMediaAnswer(const std::vector<std::string> &headerLines);

// Whether a final answer is a successful one whose Content-Type is an HLS playlist.
bool IsHlsAnswer(const std::vector<std::string> &headerLines);
// Whether a final answer is a successful one whose Content-Type is a DASH manifest.
bool IsDashAnswer(const std::vector<std::string> &headerLines);

// The file name an answer offers in its Content-Disposition ("filename*=UTF-8''..."
// before "filename=..."), without any folder part; empty when it offers none.
std::string OfferedFileName(const std::vector<std::string> &headerLines);
