// The loops that go one character at a time (or eight ASCII bytes at a time): every pair of
// encodings by decode, map, encode, and the byte loops of code page 932 and UTF-8 in and out.
// They need no vector instructions; the lanes fall back on them for what their blocks refuse.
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

// The loop without vector instructions for one direction and pair of encodings: the byte
// loop above when both are code page 932 or both UTF-8, else decode, map, encode. Null for
// the pairs that take the general path: ISO-2022-JP in or out, EUC-JP out, and EUC-JP in
// unless into a UTF.
LoopFunction ScalarLoop(Direction direction, Encoding from, Encoding to);

}  // namespace sorina::cli
