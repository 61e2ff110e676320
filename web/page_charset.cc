#include "web/page_charset.h"

#include <iconv.h>

#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "engine/text/cp932.h"
#include "engine/text/encoding.h"
#include "engine/text/html.h"
#include "engine/text/iso2022jp.h"
#include "engine/text/utf.h"
#include "web/qt_text.h"

namespace sorina::web {

namespace {

using text::Encoding;

struct Label {
    std::string_view name;
    Encoding encoding;
};

// The names browsers accept for the charsets Japanese pages come in. Every Shift_JIS name
// decodes as code page 932, as browsers do: pages labelled Shift_JIS are written with it.
constexpr std::array<Label, 28> kLabels{{
    {"shift_jis", Encoding::Cp932},    {"shift-jis", Encoding::Cp932},    {"sjis", Encoding::Cp932},
    {"x-sjis", Encoding::Cp932},       {"ms_kanji", Encoding::Cp932},     {"csshiftjis", Encoding::Cp932},
    {"windows-31j", Encoding::Cp932},  {"cp932", Encoding::Cp932},        {"ms932", Encoding::Cp932},
    {"windows-932", Encoding::Cp932},  {"x-ms-cp932", Encoding::Cp932},   {"euc-jp", Encoding::EucJp},
    {"x-euc-jp", Encoding::EucJp},     {"eucjp", Encoding::EucJp},        {"cseucpkdfmtjapanese", Encoding::EucJp},
    {"utf-8", Encoding::Utf8},         {"utf8", Encoding::Utf8},          {"unicode-1-1-utf-8", Encoding::Utf8},
    {"unicode11utf8", Encoding::Utf8}, {"unicode20utf8", Encoding::Utf8}, {"x-unicode20utf8", Encoding::Utf8},
    {"utf-16", Encoding::Utf16LE},     {"utf-16le", Encoding::Utf16LE},   {"unicode", Encoding::Utf16LE},
    {"ucs-2", Encoding::Utf16LE},      {"csunicode", Encoding::Utf16LE},  {"iso-10646-ucs-2", Encoding::Utf16LE},
    {"utf-16be", Encoding::Utf16BE},
}};

constexpr bool NoLabelTwice() {
    for (std::size_t a = 0; a < kLabels.size(); ++a)
        for (std::size_t b = a + 1; b < kLabels.size(); ++b)
            if (kLabels[a].name == kLabels[b].name) return false;
    return true;
}
static_assert(NoLabelTwice());

std::optional<Encoding> EncodingOf(QByteArrayView label) {
    const std::string_view name(label.data(), static_cast<std::size_t>(label.size()));
    for (const Label& l : kLabels)
        if (l.name == name) return l.encoding;
    return std::nullopt;
}

QByteArray Normalised(QByteArrayView label) {
    QByteArray out = label.trimmed().toByteArray();
    for (char& c : out) c = text::AsciiLower(c);
    return out;
}

bool StartsWithNoCase(QByteArrayView text, qsizetype at, std::string_view word) {
    if (at < 0 || text.size() - at < static_cast<qsizetype>(word.size())) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (text::AsciiLower(text[at + static_cast<qsizetype>(i)]) != word[i]) return false;
    return true;
}

std::string_view View(QByteArrayView bytes) { return {bytes.data(), static_cast<std::size_t>(bytes.size())}; }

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
        case Encoding::EucJp: return DecodeEucJp(bytes);
        case Encoding::Utf8: return FromU16(text::DecodeUtf8(View(bytes)));
        case Encoding::Utf16LE: return DecodeUtf16(bytes, false);
        case Encoding::Utf16BE: return DecodeUtf16(bytes, true);
        case Encoding::Iso2022Jp: return FromU16(text::DecodeIso2022Jp(View(bytes)));
    }
    return {};
}

// The platform's converter for label (ICU's names: windows-1252, EUC-KR, GBK, ...), if it
// has one we take. UTF-7 we never take, as browsers do not: it turns "+ADw-script+AD4-"
// into "<script>". ICU knows it by more names than anyone can list (it skips punctuation,
// so "u-t-f-7" is one), so the converter is asked what it makes of "+ADw-".
std::optional<QStringDecoder> PlatformDecoder(const QByteArray& label) {
    if (label.isEmpty()) return std::nullopt;
    QStringDecoder decoder(label.constData(), QStringConverter::Flag::Stateless);
    if (!decoder.isValid()) return std::nullopt;
    QStringDecoder probe(label.constData(), QStringConverter::Flag::Stateless);
    if (QString(probe.decode(QByteArrayView("+ADw-"))) == u"<") return std::nullopt;
    return decoder;
}

// A label of ours or the platform's; nullopt when nobody knows it.
std::optional<QString> DecodeByLabel(QByteArrayView bytes, const QByteArray& label) {
    if (const auto encoding = EncodingOf(label)) return DecodeAs(bytes, *encoding);
    if (auto decoder = PlatformDecoder(label)) return decoder->decode(bytes);
    return std::nullopt;
}

bool IsKnownLabel(const QByteArray& label) { return EncodingOf(label) || PlatformDecoder(label); }

// The value after "charset" and "=" in a Content-Type value, quotes taken off.
std::optional<QByteArray> CharsetParameter(QByteArrayView value) {
    for (qsizetype at = 0; at < value.size(); ++at) {
        if (!StartsWithNoCase(value, at, "charset")) continue;
        qsizetype p = at + 7;
        while (p < value.size() && text::IsHtmlSpace(value[p])) ++p;
        if (p >= value.size() || value[p] != '=') continue;
        ++p;
        while (p < value.size() && text::IsHtmlSpace(value[p])) ++p;
        if (p >= value.size()) return std::nullopt;
        qsizetype end = p;
        if (value[p] == '"' || value[p] == '\'') {
            const char quote = value[p];
            ++p;
            end = p;
            while (end < value.size() && value[end] != quote) ++end;
            if (end >= value.size()) return std::nullopt;
        } else {
            while (end < value.size() && !text::IsHtmlSpace(value[end]) && value[end] != ';') ++end;
        }
        return Normalised(value.sliced(p, end - p));
    }
    return std::nullopt;
}

// One attribute of a tag, read from at; at ends after it. False at the tag's end.
bool NextAttribute(QByteArrayView text, qsizetype& at, QByteArray& name, QByteArray& value) {
    std::size_t i = static_cast<std::size_t>(at);
    text::HtmlAttribute attribute;
    const bool read = text::NextHtmlAttribute(View(text), i, attribute);
    at = static_cast<qsizetype>(i);
    if (!read) return false;
    name = QByteArray(attribute.name.data(), static_cast<qsizetype>(attribute.name.size()));
    value = QByteArray(attribute.value.data(), static_cast<qsizetype>(attribute.value.size()));
    return true;
}

std::optional<QByteArray> CharsetOfMetaTag(QByteArrayView text, qsizetype& at) {
    bool httpEquivContentType = false;
    std::optional<QByteArray> fromCharset;
    std::optional<QByteArray> fromContent;
    QByteArray name, value;
    while (NextAttribute(text, at, name, value)) {
        if (name == "http-equiv") {
            httpEquivContentType = Normalised(value) == "content-type";
        } else if (name == "content" && !fromContent) {
            fromContent = CharsetParameter(value);
        } else if (name == "charset" && !fromCharset) {
            fromCharset = Normalised(value);
        }
    }
    if (fromCharset) return fromCharset;
    if (httpEquivContentType && fromContent) return fromContent;
    return std::nullopt;
}

}  // namespace

std::optional<QByteArray> CharsetOfContentType(QByteArrayView contentType) {
    const qsizetype semicolon = contentType.indexOf(';');
    if (semicolon < 0) return std::nullopt;
    return CharsetParameter(contentType.sliced(semicolon + 1));
}

std::optional<QByteArray> CharsetOfMeta(QByteArrayView page) {
    const QByteArrayView text = page.first(std::min(page.size(), kMetaScanBytes));
    const qsizetype n = text.size();
    qsizetype at = 0;
    while (at < n) {
        if (text[at] != '<') {
            ++at;
            continue;
        }
        if (StartsWithNoCase(text, at, "<!--")) {
            const qsizetype end = text.indexOf("-->", at + 2);
            if (end < 0) return std::nullopt;
            at = end + 3;
        } else if (StartsWithNoCase(text, at, "<meta") && at + 5 < n &&
                   (text::IsHtmlSpace(text[at + 5]) || text[at + 5] == '/')) {
            at += 5;
            if (auto label = CharsetOfMetaTag(text, at)) {
                // A page that can declare its charset in ASCII is not UTF-16.
                if (auto encoding = EncodingOf(*label); encoding == Encoding::Utf16LE || encoding == Encoding::Utf16BE)
                    label = QByteArray("utf-8");
                if (IsKnownLabel(*label)) return label;
            }
        } else if (at + 1 < n && (text::IsAsciiLetter(text[at + 1]) ||
                                  (text[at + 1] == '/' && at + 2 < n && text::IsAsciiLetter(text[at + 2])))) {
            // Any other tag: its attribute values may hold a ">" or a "<meta" of their own.
            ++at;
            while (at < n && !text::IsHtmlSpace(text[at]) && text[at] != '>') ++at;
            QByteArray name, value;
            while (NextAttribute(text, at, name, value)) {
            }
        } else if (at + 1 < n && (text[at + 1] == '!' || text[at + 1] == '/' || text[at + 1] == '?')) {
            const qsizetype end = text.indexOf('>', at);
            if (end < 0) return std::nullopt;
            at = end + 1;
        } else {
            ++at;
        }
    }
    return std::nullopt;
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

QString DecodeEucJp(QByteArrayView bytes) {
    // EUC-JP-MS rather than plain EUC-JP: pages labelled EUC-JP carry the NEC and IBM
    // characters (①, Ⅰ, ㈱, 髙) as browsers decode them, and its mappings of 〜, − and the
    // like are those of code page 932, so such characters reach web.html as the same bytes.
    iconv_t cd = iconv_open("UTF-16LE", "EUC-JP-MS");
    if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("UTF-16LE", "EUC-JP");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no EUC-JP converter");

    // Every EUC-JP character is one to three bytes and one UTF-16 code unit, so the first
    // guess is enough; the buffer grows all the same if a converter thinks otherwise.
    QString out(bytes.size() + 1, Qt::Uninitialized);
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = static_cast<std::size_t>(bytes.size());
    std::size_t used = 0;
    auto outAt = [&] { return reinterpret_cast<char*>(out.data()) + used; };
    auto grow = [&] { out.resize(out.size() * 2 + 16); };
    while (inLeft > 0) {
        char* outPtr = outAt();
        std::size_t outLeft = static_cast<std::size_t>(out.size()) * 2 - used;
        const std::size_t done = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        used = static_cast<std::size_t>(outPtr - reinterpret_cast<char*>(out.data()));
        if (done != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) {
            grow();
            continue;
        }
        // A byte that starts no character (or a character cut off at the end): one U+FFFD,
        // and decoding goes on from the next byte.
        if (static_cast<std::size_t>(out.size()) * 2 - used < 2) grow();
        const char16_t replacement = text::kReplacement;
        std::memcpy(outAt(), &replacement, 2);
        used += 2;
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    out.truncate(static_cast<qsizetype>(used / 2));
    return out;
}

}  // namespace sorina::web
