#include "engine/text/encoding.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "engine/text/cp932.h"
#include "engine/text/utf.h"

namespace sorina::text {

namespace {

struct Mark {
    std::string_view bytes;
    Encoding encoding;
};

constexpr std::array<Mark, 3> kMarks{{
    {"\xEF\xBB\xBF", Encoding::Utf8},
    {"\xFF\xFE", Encoding::Utf16LE},
    {"\xFE\xFF", Encoding::Utf16BE},
}};

bool HasHighByte(std::string_view bytes) {
    return std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

}  // namespace

std::string_view EncodingName(Encoding e) {
    switch (e) {
    case Encoding::Cp932: return "code page 932";
    case Encoding::EucJp: return "EUC-JP";
    case Encoding::Utf8: return "UTF-8";
    case Encoding::Utf16LE: return "UTF-16LE";
    case Encoding::Utf16BE: return "UTF-16BE";
    }
    return "unknown";
}

std::optional<ByteOrderMark> FindByteOrderMark(std::string_view bytes) {
    for (const Mark& m : kMarks)
        if (bytes.starts_with(m.bytes)) return ByteOrderMark{m.encoding, m.bytes.size()};
    return std::nullopt;
}

bool CouldBecomeByteOrderMark(std::string_view bytes) {
    for (const Mark& m : kMarks)
        if (bytes.size() < m.bytes.size() && m.bytes.starts_with(bytes)) return true;
    return false;
}

Encoding GuessEncoding(std::string_view bytes, bool complete) {
    return HasHighByte(bytes) && IsValidUtf8(bytes, complete) ? Encoding::Utf8 : Encoding::Cp932;
}

Detected DetectEncoding(std::string_view bytes) {
    if (const auto mark = FindByteOrderMark(bytes)) return {mark->encoding, mark->size};
    return {GuessEncoding(bytes), 0};
}

std::u16string DecodeText(std::string_view bytes, Detected detected) {
    bytes.remove_prefix(std::min(detected.mark_size, bytes.size()));
    switch (detected.encoding) {
    case Encoding::Cp932: return DecodeCp932(bytes);
    case Encoding::Utf8: return DecodeUtf8(bytes);
    case Encoding::Utf16LE: return DecodeUtf16(bytes, false);
    case Encoding::Utf16BE: return DecodeUtf16(bytes, true);
    case Encoding::EucJp: break;
    }
    throw std::invalid_argument("cannot decode " + std::string(EncodingName(detected.encoding)));
}

}  // namespace sorina::text
