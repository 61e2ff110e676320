#include "engine/text/html.h"

#include <algorithm>
#include <array>

namespace sorina::text {

std::string AsciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

bool NextHtmlAttribute(std::string_view text, std::size_t& at, HtmlAttribute& attribute) {
    const std::size_t n = text.size();
    while (at < n && (IsHtmlSpace(text[at]) || text[at] == '/')) ++at;
    if (at >= n || text[at] == '>') return false;
    // The first character is taken unchecked, so the index moves on whatever it is: `=a=b` gives
    // the name "=a" and the value "b".
    const std::size_t name_from = at++;
    while (at < n && text[at] != '=' && !IsHtmlSpace(text[at]) && text[at] != '/' && text[at] != '>') ++at;
    attribute.name = AsciiLower(text.substr(name_from, at - name_from));
    // Cleared here because the returns for an attribute without a value leave it as it stands.
    attribute.value = {};
    while (at < n && IsHtmlSpace(text[at])) ++at;
    if (at >= n || text[at] != '=') return true;
    ++at;
    while (at < n && IsHtmlSpace(text[at])) ++at;
    if (at >= n) return true;
    if (text[at] == '"' || text[at] == '\'') {
        const char quote = text[at++];
        const std::size_t value_from = at;
        while (at < n && text[at] != quote) ++at;
        attribute.value = text.substr(value_from, at - value_from);
        if (at < n) ++at;  // what follows a closing quote starts the next attribute, even without a space
        return true;
    }
    // Only white space or ">" ends an unquoted value, so a "/" stays in it: `href=/a/` gives
    // "/a/".
    const std::size_t value_from = at;
    while (at < n && !IsHtmlSpace(text[at]) && text[at] != '>') ++at;
    attribute.value = text.substr(value_from, at - value_from);
    return true;
}

namespace {

// The labels of our own encodings are those of their row in kEncodingNames.
constexpr PageEncoding Ours(Encoding e) { return {NamesOf(e).page_labels, Reader::Library, e, {}}; }
constexpr PageEncoding Platform(std::string_view labels, std::string_view name) {
    return {labels, Reader::Platform, Encoding::Utf8, name};
}

// Exactly the labels browsers follow, no others: a name outside this table (UTF-7, EBCDIC,
// SCSU, UTF-32, "cp932") counts as no declaration and the next rule decides, as in a browser.
// Every Shift_JIS name decodes as code page 932, as browsers do: pages labelled Shift_JIS are
// written with it. GBK is read as Windows' code page 936 (0x80 the euro sign), Big5 with the
// Hong Kong characters and EUC-KR as Windows' code page 949, as browsers read them.
// Left out on purpose: the labels the standard gives its "replacement" encoding (hz-gb-2312,
// iso-2022-kr, csiso2022kr, iso-2022-cn, iso-2022-cn-ext, replacement). Those encodings hide
// markup in ASCII as UTF-7 does; a browser shows such a page as one U+FFFD, which would leave
// nothing to translate, so here, like UTF-7, they declare nothing.
constexpr std::array<PageEncoding, 39> kEncodings{{
    Ours(Encoding::Utf8),
    Platform("866 cp866 csibm866 ibm866", "IBM866"),
    Platform("csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 iso_8859-2:1987 l2 latin2", "ISO-8859-2"),
    Platform("csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 iso_8859-3:1988 l3 latin3", "ISO-8859-3"),
    Platform("csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 iso_8859-4:1988 l4 latin4", "ISO-8859-4"),
    Platform("csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 iso88595 iso_8859-5 iso_8859-5:1988",
             "ISO-8859-5"),
    Platform("arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 iso-8859-6 iso-8859-6-e "
             "iso-8859-6-i iso-ir-127 iso8859-6 iso88596 iso_8859-6 iso_8859-6:1987",
             "ISO-8859-6"),
    Platform("csisolatingreek ecma-118 elot_928 greek greek8 iso-8859-7 iso-ir-126 iso8859-7 iso88597 "
             "iso_8859-7 iso_8859-7:1987 sun_eu_greek",
             "ISO-8859-7"),
    Platform("csiso88598e csisolatinhebrew hebrew iso-8859-8 iso-8859-8-e iso-ir-138 iso8859-8 iso88598 "
             "iso_8859-8 iso_8859-8:1988 visual",
             "ISO-8859-8"),
    // The same characters as ISO-8859-8; the "I" tells the text's direction, not its bytes.
    Platform("csiso88598i iso-8859-8-i logical", "ISO-8859-8"),
    Platform("csisolatin6 iso-8859-10 iso-ir-157 iso8859-10 iso885910 l6 latin6", "ISO-8859-10"),
    Platform("iso-8859-13 iso8859-13 iso885913", "ISO-8859-13"),
    Platform("iso-8859-14 iso8859-14 iso885914", "ISO-8859-14"),
    Platform("csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9", "ISO-8859-15"),
    Platform("iso-8859-16", "ISO-8859-16"),
    Platform("cskoi8r koi koi8 koi8-r koi8_r", "KOI8-R"),
    Platform("koi8-ru koi8-u", "KOI8-U"),
    Platform("csmacintosh mac macintosh x-mac-roman", "macintosh"),
    Platform("dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874", "windows-874"),
    Platform("cp1250 windows-1250 x-cp1250", "windows-1250"),
    Platform("cp1251 windows-1251 x-cp1251", "windows-1251"),
    Platform("ansi_x3.4-1968 ascii cp1252 cp819 csisolatin1 ibm819 iso-8859-1 iso-ir-100 iso8859-1 iso88591 "
             "iso_8859-1 iso_8859-1:1987 l1 latin1 us-ascii windows-1252 x-cp1252",
             "windows-1252"),
    Platform("cp1253 windows-1253 x-cp1253", "windows-1253"),
    Platform("cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 iso_8859-9:1989 l5 latin5 "
             "windows-1254 x-cp1254",
             "windows-1254"),
    Platform("cp1255 windows-1255 x-cp1255", "windows-1255"),
    Platform("cp1256 windows-1256 x-cp1256", "windows-1256"),
    Platform("cp1257 windows-1257 x-cp1257", "windows-1257"),
    Platform("cp1258 windows-1258 x-cp1258", "windows-1258"),
    Platform("x-mac-cyrillic x-mac-ukrainian", "x-mac-cyrillic"),
    Platform("chinese csgb2312 csiso58gb231280 gb2312 gb_2312 gb_2312-80 gbk iso-ir-58 x-gbk", "GBK"),
    Platform("gb18030", "GB18030"),
    Platform("big5 big5-hkscs cn-big5 csbig5 x-x-big5", "Big5-HKSCS"),
    Ours(Encoding::EucJp),
    Ours(Encoding::Iso2022Jp),
    Ours(Encoding::Cp932),
    Platform("cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 ksc5601 ksc_5601 "
             "windows-949",
             "windows-949"),
    Ours(Encoding::Utf16BE),
    Ours(Encoding::Utf16LE),
    {"x-user-defined", Reader::UserDefined, Encoding::Utf8, {}},
}};

// Calls each(label) for every label of e; stops and answers true when each does.
template <typename Each>
constexpr bool AnyLabel(const PageEncoding& e, Each each) {
    std::string_view rest = e.labels;
    while (!rest.empty()) {
        const std::size_t blank = rest.find(' ');
        if (each(rest.substr(0, blank))) return true;
        rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    }
    return false;
}

constexpr bool LabelsAreClean() {
    for (const PageEncoding& e : kEncodings) {
        if (e.labels.empty() || e.labels.front() == ' ' || e.labels.back() == ' ' ||
            e.labels.find("  ") != std::string_view::npos)
            return false;
        for (char c : e.labels)
            if (c >= 'A' && c <= 'Z') return false;
    }
    return true;
}

constexpr std::size_t LabelCount() {
    std::size_t count = 0;
    for (const PageEncoding& e : kEncodings) AnyLabel(e, [&](std::string_view) { return ++count, false; });
    return count;
}

constexpr bool NoLabelTwice() {
    std::array<std::string_view, LabelCount()> all{};
    std::size_t at = 0;
    for (const PageEncoding& e : kEncodings)
        AnyLabel(e, [&](std::string_view label) { return all[at++] = label, false; });
    std::sort(all.begin(), all.end());
    return std::adjacent_find(all.begin(), all.end()) == all.end();
}
static_assert(LabelsAreClean());
static_assert(NoLabelTwice());

// The value after "charset" and "=" in a Content-Type value, quotes taken off, lower-cased.
std::optional<std::string> CharsetParameter(std::string_view value) {
    for (std::size_t at = 0; at < value.size(); ++at) {
        if (!StartsWithNoCase(value, at, "charset")) continue;
        std::size_t p = at + 7;
        while (p < value.size() && IsHtmlSpace(value[p])) ++p;
        if (p >= value.size() || value[p] != '=') continue;
        ++p;
        while (p < value.size() && IsHtmlSpace(value[p])) ++p;
        if (p >= value.size()) return std::nullopt;
        std::size_t end = p;
        if (value[p] == '"' || value[p] == '\'') {
            const char quote = value[p];
            ++p;
            end = p;
            while (end < value.size() && value[end] != quote) ++end;
            if (end >= value.size()) return std::nullopt;
        } else {
            while (end < value.size() && !IsHtmlSpace(value[end]) && value[end] != ';') ++end;
        }
        return NormalisedLabel(value.substr(p, end - p));
    }
    return std::nullopt;
}

std::optional<std::string> CharsetOfMetaTag(std::string_view text, std::size_t& at) {
    bool http_equiv_content_type = false;
    std::optional<std::string> from_charset, from_content;
    HtmlAttribute attribute;
    while (NextHtmlAttribute(text, at, attribute)) {
        if (attribute.name == "http-equiv") {
            http_equiv_content_type = NormalisedLabel(attribute.value) == "content-type";
        } else if (attribute.name == "content" && !from_content) {
            from_content = CharsetParameter(attribute.value);
        } else if (attribute.name == "charset" && !from_charset) {
            from_charset = NormalisedLabel(attribute.value);
        }
    }
    if (from_charset) return from_charset;
    if (http_equiv_content_type && from_content) return from_content;
    return std::nullopt;
}

}  // namespace

std::string NormalisedLabel(std::string_view label) {
    while (!label.empty() && IsHtmlSpace(label.front())) label.remove_prefix(1);
    while (!label.empty() && IsHtmlSpace(label.back())) label.remove_suffix(1);
    return AsciiLower(label);
}

bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view word) {
    if (at > text.size() || text.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (AsciiLower(text[at + i]) != word[i]) return false;
    return true;
}

std::optional<std::string> CharsetOfContentTypeValue(std::string_view value) { return CharsetParameter(value); }

const PageEncoding* PageEncodingOf(std::string_view label) {
    for (const PageEncoding& e : kEncodings)
        if (AnyLabel(e, [&](std::string_view l) { return l == label; })) return &e;
    return nullptr;
}

std::optional<std::string> CharsetOfMeta(std::string_view page, const std::function<bool(std::string_view)>& known) {
    const std::string_view text = page.substr(0, std::min(page.size(), kMetaScanBytes));
    const std::size_t n = text.size();
    std::size_t at = 0;
    while (at < n) {
        if (text[at] != '<') {
            ++at;
            continue;
        }
        if (StartsWithNoCase(text, at, "<!--")) {
            const std::size_t end = text.find("-->", at + 2);
            if (end == std::string_view::npos) return std::nullopt;
            at = end + 3;
        } else if (StartsWithNoCase(text, at, "<meta") && at + 5 < n &&
                   (IsHtmlSpace(text[at + 5]) || text[at + 5] == '/')) {
            at += 5;
            if (auto label = CharsetOfMetaTag(text, at)) {
                // A page that can declare its charset in ASCII is not UTF-16, and a browser reads
                // one declaring x-user-defined there as windows-1252.
                if (const PageEncoding* e = PageEncodingOf(*label)) {
                    if (e->reader == Reader::Library &&
                        (e->library == Encoding::Utf16LE || e->library == Encoding::Utf16BE))
                        label = "utf-8";
                    else if (e->reader == Reader::UserDefined)
                        label = "windows-1252";
                }
                if (known ? known(*label) : PageEncodingOf(*label) != nullptr) return label;
            }
        } else if (at + 1 < n && (IsAsciiLetter(text[at + 1]) ||
                                  (text[at + 1] == '/' && at + 2 < n && IsAsciiLetter(text[at + 2])))) {
            // Any other tag: its attribute values may hold a ">" or a "<meta" of their own.
            ++at;
            while (at < n && !IsHtmlSpace(text[at]) && text[at] != '>') ++at;
            HtmlAttribute attribute;
            while (NextHtmlAttribute(text, at, attribute)) {
            }
        } else if (at + 1 < n && (text[at + 1] == '!' || text[at + 1] == '/' || text[at + 1] == '?')) {
            const std::size_t end = text.find('>', at);
            if (end == std::string_view::npos) return std::nullopt;
            at = end + 1;
        } else {
            ++at;
        }
    }
    return std::nullopt;
}

bool LooksLikeHtml(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size() && IsHtmlSpace(bytes[at])) ++at;
    for (std::string_view start : {"<!doctype html", "<html", "<head", "<meta", "<!--"})
        if (StartsWithNoCase(bytes, at, start)) return true;
    return false;
}

}  // namespace sorina::text
