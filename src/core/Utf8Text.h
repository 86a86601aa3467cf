#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Appends the character (a Unicode code point up to U+10FFFF) as UTF-8.
void AppendUtf8(std::string &out, char32_t code);

// The character a Windows-1252 byte stands for.
char32_t Windows1252Character(std::uint8_t byte);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool IsValidUtf8(std::string_view text);

// The text as UTF-8: kept as it is when it already is, otherwise read as Windows-1252
// (the Latin-1 of older pages), so every byte keeps a character of its own.
std::string AsUtf8(std::string_view text);

// Well-formed UTF-8 text without the bidirectional and invisible formatting characters
// (marks, embeddings, overrides, isolates, zero widths, the byte order mark), which make
// a text show other than it reads: "Invoice\u202Egpj.mp4" shows as "Invoice4pm.jpg".
std::string WithoutFormattingCharacters(std::string_view text);

// At most maxBytes of the text, cut before a character that would not fit whole.
std::string_view CutUtf8(std::string_view text, std::size_t maxBytes);
