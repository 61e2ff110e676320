// Charset detection of fetched pages: a byte-order mark wins, then the server's charset, then
// a <meta> declaration, else the text library's detection; the names found are lower case and
// trimmed.
#include <iconv.h>

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/text/cp932.h"
#include "engine/text/encoding.h"
#include "engine/text/eucjp.h"
#include "engine/text/html.h"
#include "engine/text/iso2022jp.h"
#include "engine/text/utf.h"
#include "fuzz/check.h"
#include "web/page_charset.h"

namespace sorina::fuzz {
namespace {

QString Q(const std::u16string& s) {
    return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size()));
}

// Lower case, and no HTML space at either end. A vertical tab is not HTML space: browsers keep
// it, so a label with one names no encoding.
bool IsCleanLabel(const QByteArray& label) {
    for (char c : label)
        if (c >= 'A' && c <= 'Z') return false;
    return label.isEmpty() || (!text::IsHtmlSpace(label.front()) && !text::IsHtmlSpace(label.back()));
}

bool HasHighByte(std::string_view b) {
    for (unsigned char c : b)
        if (c >= 0x80) return true;
    return false;
}

// EUC-JP bytes of text by glibc's iconv, which reads and writes JIS X 0208 and 0212 as JIS
// defines them (0xA1C1 is U+301C), if it can carry all of it.
std::optional<std::string> EucJpByIconv(const std::u16string& text) {
    iconv_t cd = iconv_open("EUC-JP", "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string in(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    std::string out(text.size() * 4 + 8, '\0');
    char* src = in.data();
    char* dst = out.data();
    std::size_t left = in.size(), room = out.size();
    const bool ok = iconv(cd, &src, &left, &dst, &room) != static_cast<std::size_t>(-1) && left == 0;
    iconv_close(cd);
    if (!ok) return std::nullopt;
    out.resize(out.size() - room);
    return out;
}

}  // namespace
}  // namespace sorina::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sorina;
    using namespace sorina::fuzz;
    using namespace sorina::web;
    Input in(data, size);
    const std::string_view ct_bytes = in.Take(in.Byte() % 48);
    const QByteArray contentType(ct_bytes.data(), static_cast<qsizetype>(ct_bytes.size()));
    const std::string_view page_bytes = in.Rest();
    const QByteArray page(page_bytes.data(), static_cast<qsizetype>(page_bytes.size()));

    const QString decoded = DecodePage(page, contentType);
    if (const auto label = CharsetOfContentType(contentType)) FUZZ_CHECK(IsCleanLabel(*label));
    const auto meta = CharsetOfMeta(page);
    if (meta) FUZZ_CHECK(IsCleanLabel(*meta) && !meta->isEmpty());

    const bool bom = page.startsWith("\xEF\xBB\xBF") || page.startsWith("\xFF\xFE") || page.startsWith("\xFE\xFF");
    if (page.startsWith("\xEF\xBB\xBF")) FUZZ_CHECK(decoded == Q(text::DecodeUtf8(page_bytes.substr(3))));
    if (!bom) {
        // The server's charset wins over the page's.
        FUZZ_CHECK(DecodePage(page, "text/html; charset=UTF-8") == Q(text::DecodeUtf8(page_bytes)));
        FUZZ_CHECK(DecodePage(page, "text/html;charset=\"Shift_JIS\"") == Q(text::DecodeCp932(page_bytes)));
        FUZZ_CHECK(DecodePage(page, "text/html; charset=euc-jp") == Q(text::DecodeEucJp(page_bytes)));
        // With none from the server, the page's own decides, and without one the detection of
        // text files: a page of valid UTF-8 beyond ASCII is UTF-8 whatever else it could be.
        if (!meta) {
            const QString undeclared = DecodePage(page, "text/html");
            switch (text::GuessEncoding(page_bytes)) {
                case text::Encoding::Utf8: FUZZ_CHECK(undeclared == Q(text::DecodeUtf8(page_bytes))); break;
                case text::Encoding::EucJp: FUZZ_CHECK(undeclared == Q(text::DecodeEucJp(page_bytes))); break;
                case text::Encoding::Iso2022Jp: FUZZ_CHECK(undeclared == Q(text::DecodeIso2022Jp(page_bytes))); break;
                case text::Encoding::Cp932: FUZZ_CHECK(undeclared == Q(text::DecodeCp932(page_bytes))); break;
                case text::Encoding::Utf16LE:
                case text::Encoding::Utf16BE: FUZZ_CHECK(false); break;  // only by a mark
            }
            if (HasHighByte(page_bytes) && text::IsValidUtf8(page_bytes))
                FUZZ_CHECK(undeclared == Q(text::DecodeUtf8(page_bytes)));
            if (!HasHighByte(page_bytes) && page_bytes.find('\x1B') == std::string_view::npos)
                FUZZ_CHECK(undeclared == QString::fromLatin1(page));
        } else if (!meta->contains('"'))
            FUZZ_CHECK(DecodePage(page, "text/html") == DecodePage(page, "text/html; charset=\"" + *meta + "\""));
    }

    // A name browsers do not follow declares nothing: the page reads as if undeclared.
    const QString none = DecodePage(page, "text/html");
    FUZZ_CHECK(DecodePage(page, "text/html; charset=HZ-GB-2312") == none);
    FUZZ_CHECK(DecodePage(page, "text/html; charset=IBM037") == none);

    // A declaration at the very start is found whatever follows it.
    FUZZ_CHECK(CharsetOfMeta("<meta charset=\"EUC-JP\">" + page) == QByteArray("euc-jp"));
    FUZZ_CHECK(CharsetOfMeta("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=Shift_JIS\">" + page) ==
               QByteArray("shift_jis"));

    // EUC-JP: no more characters than bytes, ASCII as itself, and what code page 932 reads,
    // written in EUC-JP by glibc, comes back as the same text.
    const QString euc = Q(text::DecodeEucJp(page_bytes));
    FUZZ_CHECK(euc.size() <= page.size());
    if (!HasHighByte(page_bytes)) FUZZ_CHECK(euc == QString::fromLatin1(page));
    const std::u16string cp = text::DecodeCp932(page_bytes);
    if (cp.find(text::kReplacement) == std::u16string::npos)
        if (const auto e = EucJpByIconv(cp)) {
            const QString back = Q(text::DecodeEucJp(*e));
            if (back != Q(cp)) {
                for (qsizetype i = 0; i < back.size() && i < static_cast<qsizetype>(cp.size()); ++i)
                    if (back[i].unicode() != cp[static_cast<std::size_t>(i)]) {
                        std::fprintf(stderr, "U+%04X comes back from EUC-JP as U+%04X\n",
                                     static_cast<unsigned>(cp[static_cast<std::size_t>(i)]), back[i].unicode());
                        break;
                    }
            }
            FUZZ_CHECK(back == Q(cp));
        }
    return 0;
}
