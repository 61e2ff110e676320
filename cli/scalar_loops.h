// The byte loops of code page 932 and UTF-8 into themselves, a character at a time (or eight
// ASCII bytes at a time). They need no vector instructions; the lanes fall back on them for
// what their blocks refuse. Every other pair takes the transcode loop (transcoder.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "cli/cp932_bytes.h"
#include "cli/translator.h"
#include "engine/kana.h"

namespace sorina::cli {

// Code page 932 in and out, per byte: ASCII and other single bytes through one table,
// byte pairs through another, each giving the output's byte form directly.
Step TranslateCp932Bytes(const std::uint8_t* in, std::size_t n, bool final, std::uint8_t* o, const Cp932ByteTables& t);

// UTF-8 in and out: every kana is a three-byte sequence, looked up by its code point;
// every other character is checked and copied as it stands.
Step TranslateUtf8Bytes(const std::uint8_t* in, std::size_t n, bool final, std::uint8_t* o, const char16_t* map);

// The loop above of e (code page 932 or UTF-8) into itself, for one direction.
LoopFunction ByteLoop(Direction direction, Encoding e);

}  // namespace sorina::cli
