// How often the reading is right: sentences of several kinds, each with its reading written
// out by hand (kanji words in hiragana, everything else as it was), before the kana table.
// A word with a kanji is read whole, so 消しゴム becomes けしごむ.
#include <gtest/gtest.h>

#include <cstdio>
#include <string_view>

#include "engine/reading/kanji_reader.h"
#include "engine/reading/reading_test_support.h"

namespace sorina::reading {
namespace {

// One table entry. The three views point at string literals, so an entry owns nothing and stays
// valid for the whole run.
struct Sentence {
    // Only printed beside a miss, to show which sort of sentence went wrong; it plays no part in
    // the score.
    std::string_view kind;
    // UTF-8, handed to the reader as one line. The byte ranges that come back count from its
    // start.
    std::string_view text;
    // Compared byte for byte with the result, so one differing kana makes the whole sentence a
    // miss. What has no kanji must be repeated exactly: ドル stays katakana in いちドルひゃくごじゅうえんだい, and
    // UTF-8 keeps the blanks around it.
    std::string_view reading;
};

// The number of entries sets how many misses the test bears. With these 65, the bar of nine in ten
// needs 59 right, since 59 * 10 = 590 reaches 65 * 9 = 585 and 580 does not; six may fail. Adding
// or removing sentences moves that limit.
constexpr Sentence kSentences[] = {
    {"news", "政府は来年度の予算案を閣議で決定した。", "せいふはらいねんどのよさんあんをかくぎでけっていした。"},
    {"news", "東京都内では朝から強い雨が降り続いている。",
     "とうきょうとないではあさからつよいあめがふりつづいている。"},
    {"news", "円相場は一時、一ドル百五十円台まで下落した。",
     "えんそうばはいちじ、いちドルひゃくごじゅうえんだいまでげらくした。"},
    {"news", "警察は事故の原因を詳しく調べている。", "けいさつはじこのげんいんをくわしくしらべている。"},
    {"news", "新しい法律は四月一日から施行される。", "あたらしいほうりつはしがつついたちからしこうされる。"},
    {"news", "大雪の影響で高速道路が通行止めになった。",
     "おおゆきのえいきょうでこうそくどうろがつうこうどめになった。"},
    {"news", "首相は記者会見で経済対策を発表した。", "しゅしょうはきしゃかいけんでけいざいたいさくをはっぴょうした。"},
    {"news", "選挙の投票率は前回を下回った。", "せんきょのとうひょうりつはぜんかいをしたまわった。"},
    {"news", "台風十号は今夜、九州に上陸する見込みです。",
     "たいふうじゅうごうはこんや、きゅうしゅうにじょうりくするみこみです。"},
    {"news", "株価は三日連続で値上がりした。", "かぶかはみっかれんぞくでねあがりした。"},
    {"conversation", "明日は何時に起きるの？", "あしたはなんじにおきるの？"},
    {"conversation", "ちょっと待ってください。", "ちょっとまってください。"},
    {"conversation", "駅まで歩いて十分くらいです。", "えきまであるいてじゅっぷんくらいです。"},
    {"conversation", "昨日の映画はとても面白かった。", "きのうのえいがはとてもおもしろかった。"},
    {"conversation", "お腹が空いたので何か食べたい。", "おなかがすいたのでなにかたべたい。"},
    {"conversation", "今日は寒いから暖かい服を着てね。", "きょうはさむいからあたたかいふくをきてね。"},
    {"conversation", "私の兄は大学で物理を勉強しています。", "わたしのあにはだいがくでぶつりをべんきょうしています。"},
    {"conversation", "週末は友達と海へ行く予定です。", "しゅうまつはともだちとうみへいくよていです。"},
    {"conversation", "電話番号を教えてもらえますか。", "でんわばんごうをおしえてもらえますか。"},
    {"conversation", "遅れてすみません、道が混んでいました。", "おくれてすみません、みちがこんでいました。"},
    {"names", "山田太郎さんは大阪に住んでいます。", "やまだたろうさんはおおさかにすんでいます。"},
    {"names", "田中先生は京都の出身です。", "たなかせんせいはきょうとのしゅっしんです。"},
    {"names", "富士山は静岡県と山梨県にまたがる。", "ふじさんはしずおかけんとやまなしけんにまたがる。"},
    {"names", "鈴木さんと佐藤さんが北海道へ旅行した。", "すずきさんとさとうさんがほっかいどうへりょこうした。"},
    {"names", "夏目漱石の小説を読みました。", "なつめそうせきのしょうせつをよみました。"},
    {"names", "名古屋駅で新幹線に乗り換える。", "なごやえきでしんかんせんにのりかえる。"},
    {"names", "横浜の中華街は人が多い。", "よこはまのちゅうかがいはひとがおおい。"},
    {"dates and numbers", "会議は三月十五日の午後三時から始まります。",
     "かいぎはさんがつじゅうごにちのごごさんじからはじまります。"},
    {"dates and numbers", "子供が二人と犬が一匹います。", "こどもがふたりといぬがいっぴきいます。"},
    {"dates and numbers", "一ヶ月に一回、本を三冊買う。", "いっかげつにいっかい、ほんをさんさつかう。"},
    {"dates and numbers", "駅から四時間歩いた。", "えきからよじかんあるいた。"},
    {"dates and numbers", "りんごを十個ください。", "りんごをじゅっこください。"},
    {"dates and numbers", "この本は六百円です。", "このほんはろっぴゃくえんです。"},
    {"dates and numbers", "二〇二四年に五人の社員が入社した。",
     "にせんにじゅうよねんにごにんのしゃいんがにゅうしゃした。"},
    {"dates and numbers", "毎朝七時に起きて八時に家を出る。", "まいあさしちじにおきてはちじにいえをでる。"},
    {"dates and numbers", "ビールを三杯飲んだ。", "ビールをさんばいのんだ。"},
    {"dates and numbers", "百人以上が参加した。", "ひゃくにんいじょうがさんかした。"},
    {"dates and numbers", "彼は二十歳になった。", "かれははたちになった。"},
    {"dates and numbers", "五月五日はこどもの日です。", "ごがついつかはこどものひです。"},
    {"dates and numbers", "鉛筆を八本と消しゴムを一個買った。", "えんぴつをはっぽんとけしごむをいっこかった。"},
    {"dates and numbers", "千円札を三枚持っている。", "せんえんさつをさんまいもっている。"},
    {"dates and numbers", "十四日の水曜日に会いましょう。", "じゅうよっかのすいようびにあいましょう。"},
    {"okurigana", "窓を開けて新しい空気を入れる。", "まどをあけてあたらしいくうきをいれる。"},
    {"okurigana", "彼女は美しい声で歌った。", "かのじょはうつくしいこえでうたった。"},
    {"okurigana", "重い荷物を持ち上げるのは難しい。", "おもいにもつをもちあげるのはむずかしい。"},
    {"okurigana", "子供たちが楽しそうに遊んでいる。", "こどもたちがたのしそうにあそんでいる。"},
    {"okurigana", "静かな部屋で手紙を書いた。", "しずかなへやでてがみをかいた。"},
    {"okurigana", "考えれば考えるほど分からなくなる。", "かんがえればかんがえるほどわからなくなる。"},
    {"okurigana", "雨が止んだら出かけましょう。", "あめがやんだらでかけましょう。"},
    {"okurigana", "先に帰っても構いません。", "さきにかえってもかまいません。"},
    {"okurigana", "短い休みでしたが、よく眠れました。", "みじかいやすみでしたが、よくねむれました。"},
    {"technical", "このコマンドは標準入力から読み込む。", "このコマンドはひょうじゅんにゅうりょくからよみこむ。"},
    {"technical", "設定ファイルが見つからない場合は既定値を使う。",
     "せっていファイルがみつからないばあいはきていちをつかう。"},
    {"technical", "メモリ不足でプログラムが異常終了した。", "メモリぶそくでプログラムがいじょうしゅうりょうした。"},
    {"technical", "管理者権限でサーバーを再起動してください。",
     "かんりしゃけんげんでサーバーをさいきどうしてください。"},
    {"technical", "引数にファイル名を指定する。", "ひきすうにファイルめいをしていする。"},
    {"technical", "文字コードは UTF-8 を推奨します。", "もじコードは UTF-8 をすいしょうします。"},
    {"technical", "暗号化された通信は第三者に読まれない。", "あんごうかされたつうしんはだいさんしゃによまれない。"},
    {"technical", "画面の右上にある閉じるボタンを押す。", "がめんのみぎうえにあるとじるボタンをおす。"},
    {"technical", "処理速度は前の版より二倍速い。", "しょりそくどはまえのはんよりにばいはやい。"},
    {"technical", "環境変数で出力先を変更できる。", "かんきょうへんすうでしゅつりょくさきをへんこうできる。"},
    {"technical", "一行目に見出しを書く。", "いちぎょうめにみだしをかく。"},
    {"everyday", "今日は良い天気ですね。", "きょうはよいてんきですね。"},
    {"everyday", "日本語の文章を読むのは楽しい。", "にほんごのぶんしょうをよむのはたのしい。"},
    {"everyday", "彼は毎日図書館で勉強する。", "かれはまいにちとしょかんでべんきょうする。"},
};

// Scores the table as a whole. A single wrong sentence is printed but fails nothing by itself;
// only the final count is asserted, so a regression in one sentence shows in the printed output
// alone while the total holds.
TEST(ReadingAccuracy, AtLeastNineInTenSentencesReadAsWrittenByHand) {
    // Has to stand before Load, which throws a ReadingError when MeCab or its dictionary cannot be
    // opened.
    READING_NEEDS_MECAB();
    // One reader serves all the sentences, as each unit it reads replaces the sentence held
    // before.
    KanjiReader reader(Dictionary::Load());
    int right = 0;
    for (const Sentence& s : kSentences) {
        // Made anew for each sentence because ReadLine appends and never clears. Ranges left from
        // the previous sentence would be applied to the wrong text.
        LineReading r;
        reader.ReadLine(s.text, r);
        // A kanji for which no reading was found is left in the text here. As no expected reading
        // contains a kanji, such a sentence counts as wrong without a look at the unread list.
        const std::string got = ApplyReadings(s.text, r);
        if (got == s.reading)
            ++right;
        else
            std::printf("  wrong (%.*s): %.*s\n    read: %s\n    want: %.*s\n", static_cast<int>(s.kind.size()),
                        s.kind.data(), static_cast<int>(s.text.size()), s.text.data(), got.c_str(),
                        static_cast<int>(s.reading.size()), s.reading.data());
    }
    // Kept as an int so that it matches the %d below and the arithmetic with the other count stays
    // signed.
    const int total = static_cast<int>(std::size(kSentences));
    std::printf("%d of %d sentences read right (%.1f %%)\n", right, total, 100.0 * right / total);
    // Multiplied out rather than divided: in whole numbers right / total would be 0 for anything
    // short of a perfect score.
    EXPECT_GE(right * 10, total * 9) << right << " of " << total;
}

}  // namespace
}  // namespace sorina::reading
