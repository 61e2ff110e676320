// Japanese texts in the encodings users have, each with the encoding a reader should take
// it for: the table the detection rule is measured on. The bytes come from glibc iconv, not
// from the text library.
#pragma once

#include <iconv.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/encoding.h"

namespace sorina::text::samples {

inline std::string Iconv(const char* to, std::string_view utf8) {
    iconv_t cd = iconv_open(to, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("no iconv for ") + to);
    // One iconv call must take the whole text, as a full buffer counts as failure. An ASCII
    // character after kanji grows most, ESC ( B and itself, 4 bytes from 1; the 16 more leave room
    // for a last escape.
    std::string out(utf8.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    char* o = out.data();
    std::size_t left = utf8.size(), room = out.size();
    // The second call has no input and writes what a stateful encoding ends with: ISO-2022-JP
    // returns to ASCII by ESC ( B.
    const bool ok = iconv(cd, &in, &left, &o, &room) != static_cast<std::size_t>(-1) &&
                    iconv(cd, nullptr, nullptr, &o, &room) != static_cast<std::size_t>(-1);
    // Closed before the throw below, or a failed conversion would leak the descriptor.
    iconv_close(cd);
    if (!ok) throw std::runtime_error(std::string("iconv cannot write the sample in ") + to);
    out.resize(out.size() - room);
    return out;
}

inline constexpr std::string_view kProse =
    "春の朝、私は駅前の小さな喫茶店で友人を待っていた。窓の外では桜の花びらが風に舞い、"
    "人々は足早に会社へ向かっていく。注文したコーヒーが運ばれてくると、香りが店の中に広がった。"
    "今日は久しぶりに昔の話をしようと約束していたのだ。\r\n"
    "彼女は十分ほど遅れて現れ、「ごめんね、電車が止まっていたの」と笑った。\r\n";
// Kanji but for one の, so RowScore has almost no kana to go by.
inline constexpr std::string_view kKanji =
    "東京都千代田区丸の内一丁目本社営業部長会議資料作成担当者連絡先電話番号確認済";
inline constexpr std::string_view kKatakana =
    "コンピュータのソフトウェアをインストールしてから、データベースのサーバーにアクセスしてください。";
inline constexpr std::string_view kAscii = "The quick brown fox jumps over the lazy dog.\r\nVersion 2.0 (c) 2026\r\n";
inline constexpr std::string_view kHalfWidth = "ｺﾝﾋﾟｭｰﾀｰ ｿﾌﾄｳｪｱ ﾃﾞｰﾀﾍﾞｰｽ ｻｰﾊﾞｰﾆ ｱｸｾｽｼﾃｸﾀﾞｻｲ｡";
// 23 kana, an odd number of bytes in code page 932: read as EUC-JP pairs at least one byte is left
// bad, which rules EUC-JP out.
inline constexpr std::string_view kHalfWidthRun = "ｶﾀｶﾅﾃﾞｶｲﾃﾏｽﾖﾛｼｸｵﾈｶﾞｲｼﾏｽ";
// Far below 1000 characters, so one bad run disqualifies a reading. Each text needs a character
// outside ASCII, or its bytes would be guessed as code page 932 in every encoding.
inline constexpr std::string_view kShort[] = {
    "今日は良い天気ですね。", "明日の会議は十時から", "東京駅で待ち合わせ", "ありがとうございました",
    "漢字仮名交じり文です",   "カタカナのテスト",     "Version 2 の説明書", "電車が遅れています",
    "経済産業省中小企業庁",   "東京都千代田区役所",   "〒100-0001 東京都",  "ひらがなとカタカナ",
};
// glibc writes half-width kana in ISO-2022-JP-3 only, with ESC ( I as other writers do.
inline constexpr std::string_view kShortHalfWidth[] = {"ｱｲｳｴｵｶｷｸｹｺ", "ﾊﾝｶｸｶﾀｶﾅﾀﾞｹﾃﾞｽ", "ﾃｽﾄ ﾃﾞｰﾀ 123"};

struct Sample {
    // Shown when a check fails, but also searched: RealSamples skips the first-third check where
    // it finds "bad byte".
    std::string kind;
    std::string bytes;
    Encoding expected;
};

inline std::string Repeat(std::string_view s, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += s;
    return out;
}

inline std::vector<Sample> All() {
    std::vector<Sample> out;
    const std::string_view texts[] = {kProse, kKanji, kKatakana};
    for (std::string_view t : texts) {
        const std::string text = Repeat(t, 3);
        out.push_back({"utf-8", std::string(text), Encoding::Utf8});
        out.push_back({"code page 932", Iconv("CP932", text), Encoding::Cp932});
        out.push_back({"euc-jp", Iconv("EUC-JP", text), Encoding::EucJp});
        out.push_back({"iso-2022-jp", Iconv("ISO-2022-JP", text), Encoding::Iso2022Jp});
    }
    // One bad byte among more than a thousand valid sequences, in the middle and at the end.
    const std::string long_prose = Repeat(kProse, 12);
    std::string bad_middle = long_prose;
    bad_middle.insert(bad_middle.size() / 2 - bad_middle.size() / 2 % 3, "\xFF");
    out.push_back({"utf-8 with one bad byte", bad_middle, Encoding::Utf8});
    out.push_back({"utf-8 with one bad byte", long_prose + "\x82", Encoding::Utf8});
    out.push_back({"utf-8 with one bad byte", "\xE3\x81" + long_prose, Encoding::Utf8});
    out.push_back({"pure ascii", std::string(kAscii), Encoding::Cp932});
    for (std::string_view t : {kHalfWidth, kHalfWidthRun}) {
        out.push_back({"half-width kana, code page 932", Iconv("CP932", t), Encoding::Cp932});
        out.push_back({"half-width kana, euc-jp", Iconv("EUC-JP", t), Encoding::EucJp});
        out.push_back({"half-width kana, utf-8", std::string(t), Encoding::Utf8});
    }
    for (std::string_view t : kShort) {
        out.push_back({"short, utf-8", std::string(t), Encoding::Utf8});
        out.push_back({"short, code page 932", Iconv("CP932", t), Encoding::Cp932});
        out.push_back({"short, euc-jp", Iconv("EUC-JP", t), Encoding::EucJp});
        out.push_back({"short, iso-2022-jp", Iconv("ISO-2022-JP", t), Encoding::Iso2022Jp});
    }
    // One to five lines with one stray byte, at the start, inside a character, before the
    // last line break and at the end: UTF-8, as the same lines in the other encodings are
    // still what they are.
    const std::string_view lines[] = {
        "春の朝、私は駅前の小さな喫茶店で友人を待っていた。\r\n",
        "彼女は十分ほど遅れて現れ、「ごめんね」と笑った。\r\n",
        "ファイルを開くときは、オプションを指定してください。\r\n",
        "今日は良い天気ですね。\r\n",
        "東京都千代田区丸の内一丁目\r\n",
    };
    std::string text;
    for (std::string_view line : lines) {
        text += line;
        for (const char* stray : {"\xFF", "\x82", "\xE3", "\xA0"}) {
            for (const std::size_t at : {std::size_t{0}, text.size() / 2, text.size() - 2, text.size()}) {
                std::string bad = text;
                bad.insert(at, stray);
                out.push_back({"short with a stray byte, utf-8", bad, Encoding::Utf8});
            }
        }
        out.push_back({"short lines, code page 932", Iconv("CP932", text), Encoding::Cp932});
        out.push_back({"short lines, euc-jp", Iconv("EUC-JP", text), Encoding::EucJp});
    }
    for (std::string_view t : kShortHalfWidth) {
        out.push_back({"short half-width, utf-8", std::string(t), Encoding::Utf8});
        out.push_back({"short half-width, code page 932", Iconv("CP932", t), Encoding::Cp932});
        out.push_back({"short half-width, euc-jp", Iconv("EUC-JP", t), Encoding::EucJp});
        out.push_back({"short half-width, iso-2022-jp", Iconv("ISO-2022-JP-3", t), Encoding::Iso2022Jp});
    }
    return out;
}

}  // namespace sorina::text::samples
