#include "web/page_charset.h"

#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "engine/text/cp932.h"
#include "engine/text/encoding.h"
#include "engine/text/eucjp.h"
#include "engine/text/html.h"
#include "engine/text/iso2022jp.h"
#include "engine/text/utf.h"
#include "web/qt_text.h"

namespace sorina::web {

namespace {

using text::Encoding;
using text::PageEncoding;
using text::Reader;

std::string_view View(QByteArrayView bytes) { return {bytes.data(), static_cast<std::size_t>(bytes.size())}; }

const PageEncoding* EncodingOf(QByteArrayView label) { return text::PageEncodingOf(View(label)); }

// Code units as they stand, half a unit at the end U+FFFD; as pages have always been read,
// a mark of the same byte order at the start is not text, and one byte alone is nothing.
QString DecodeUtf16(QByteArrayView bytes, bool big_endian) {
    if (bytes.size() == 1) return {};
    const std::u16string units = text::DecodeUtf16(View(bytes), big_endian);
    const std::u16string_view view = units;
    return FromU16(view.starts_with(u'\uFEFF') ? view.substr(1) : view);
}

QString DecodeAs(QByteArrayView bytes, Encoding encoding) {
    switch (encoding) {
        case Encoding::Cp932: return FromU16(text::DecodeCp932(View(bytes)));
        case Encoding::EucJp: return FromU16(text::DecodeEucJp(View(bytes)));
        case Encoding::Utf8: return FromU16(text::DecodeUtf8(View(bytes)));
        case Encoding::Utf16LE: return DecodeUtf16(bytes, false);
        case Encoding::Utf16BE: return DecodeUtf16(bytes, true);
        case Encoding::Iso2022Jp: return FromU16(text::DecodeIso2022Jp(View(bytes)));
    }
    return {};
}

// Bytes 0x80 to 0xFF as the private-use characters U+F780 to U+F7FF.
QString DecodeUserDefined(QByteArrayView bytes) {
    QString out(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out[i] = QChar(b < 0x80 ? char16_t{b} : static_cast<char16_t>(0xF780 + b - 0x80));
    }
    return out;
}

std::optional<QStringDecoder> PlatformDecoder(std::string_view name) {
    QStringDecoder decoder(std::string(name).c_str(), QStringConverter::Flag::Stateless);
    if (!decoder.isValid()) return std::nullopt;
    return decoder;
}

// The page read as e says; nullopt when the platform has no converter for it.
std::optional<QString> DecodeWith(QByteArrayView bytes, const PageEncoding& e) {
    switch (e.reader) {
        case Reader::Library: return DecodeAs(bytes, e.library);
        case Reader::UserDefined: return DecodeUserDefined(bytes);
        case Reader::Platform:
            if (auto decoder = PlatformDecoder(e.platform)) return decoder->decode(bytes);
            return std::nullopt;
    }
    return std::nullopt;
}

// Decoded by a label of the table; nullopt when it names nothing that is read here.
std::optional<QString> DecodeByLabel(QByteArrayView bytes, const QByteArray& label) {
    if (const PageEncoding* e = EncodingOf(label)) return DecodeWith(bytes, *e);
    return std::nullopt;
}

bool IsKnownLabel(const QByteArray& label) {
    const PageEncoding* e = EncodingOf(label);
    return e && (e->reader != Reader::Platform || PlatformDecoder(e->platform));
}

}  // namespace

std::optional<QByteArray> CharsetOfContentType(QByteArrayView contentType) {
    const qsizetype semicolon = contentType.indexOf(';');
    if (semicolon < 0) return std::nullopt;
    const auto label = text::CharsetOfContentTypeValue(View(contentType.sliced(semicolon + 1)));
    if (!label) return std::nullopt;
    return QByteArray(label->data(), static_cast<qsizetype>(label->size()));
}

std::optional<QByteArray> CharsetOfMeta(QByteArrayView page) {
    const auto label = text::CharsetOfMeta(View(page), [](std::string_view l) {
        return IsKnownLabel(QByteArray(l.data(), static_cast<qsizetype>(l.size())));
    });
    if (!label) return std::nullopt;
    return QByteArray(label->data(), static_cast<qsizetype>(label->size()));
}

QString DecodePage(QByteArrayView page, QByteArrayView contentType) {
    // A byte-order mark is the surest sign there is; browsers let it win over the server too.
    if (const auto mark = text::FindByteOrderMark(View(page)))
        return DecodeAs(page.sliced(static_cast<qsizetype>(mark->size)), mark->encoding);
    if (const auto label = CharsetOfContentType(contentType))
        if (auto text = DecodeByLabel(page, *label)) return *std::move(text);
    if (const auto label = CharsetOfMeta(page))
        if (auto text = DecodeByLabel(page, *label)) return *std::move(text);
    // Undeclared: read as a text file is, so that a UTF-8 page is not taken for code page 932.
    return DecodeAs(page, text::GuessEncoding(View(page)));
}

}  // namespace sorina::web
