/*
 * Drives the path from a decoded line to written words with a scripted converter, so the results
 * rest on the cutting, the numeral pass and the corrections made to a converter's answer. A test
 * first fills the fake's answers, keyed by the run as the converter will be fed it, then calls
 * WriteRun or WriteLine and compares the words or their text. Many also compare the runs the fake
 * saw, which tells one question from two. Cutting, the check for an amount and the ruby are tested
 * as plain functions, with no converter.
 */
#include "engine/writing/written_line.h"

#include <gtest/gtest.h>

#include <map>

namespace sorina::writing {
namespace {

// Splits each run into words of at most three characters and writes each as 「word」, so
// that what the converter saw and where it cut show in the result.
class FakeConverter final : public Converter {
public:
    // Runs in the order they were asked, repeats included. It is never cleared, so the table tests
    // make a new fake for each row.
    std::vector<std::string> seen;
    // Keyed by the run after the numeral pass, so digits may stand in the key (やく3000にんがあつまった).
    // The transparent std::less<> lets find take a string_view without building a string.
    std::map<std::string, std::vector<Word>, std::less<>> answers;
    // Records the run before looking it up, so scripted and unscripted questions both count. Only
    // a key equal to the whole run matches; another run comes back as one word in 「」, whatever its
    // length.
    std::vector<Word> Convert(std::string_view run) override {
        seen.emplace_back(run);
        if (auto it = answers.find(run); it != answers.end()) return it->second;
        // The word's kana is the run itself, so the kana of an unscripted answer still add up to
        // what was fed.
        return {{"「" + std::string(run) + "」", std::string(run)}};
    }
};

// Shows the cut as text: kana runs in {}, what stays in (). An empty line has no pieces and gives
// an empty string.
std::string Pieces(std::string_view line) {
    std::string out;
    for (const LinePiece& p : CutLine(line)) out += (p.kana ? "{" : "(") + std::string(p.text) + (p.kana ? "}" : ")");
    return out;
}

// The marks ー and ゝ continue a run but cannot begin one: らーめん is one run, while ーあ leaves ー
// outside and starts at あ. A byte that is not valid UTF-8 stays as text, and the kana after it are
// still found.
TEST(WrittenLine, CutsRunsOfHiragana) {
    const std::pair<const char*, const char*> rows[] = {
        {"", ""},
        {"きょうは、あめ。", "{きょうは}(、){あめ}(。)"},
        {"コーヒーをのむ", "(コーヒー){をのむ}"},
        {"らーめん", "{らーめん}"},
        {"ーあ", "(ー){あ}"},
        {"abc 12 かな\t", "(abc 12 ){かな}(\t)"},
        {"ゝあゝ", "(ゝ){あゝ}"},
        {"\xff" "かな", "(\xff){かな}"},
    };
    for (const auto& [line, pieces] : rows) EXPECT_EQ(Pieces(line), pieces) << line;
}

// The first run has 170 あ, を and 100 い, 271 characters in all, which is over the limit. The cut is
// expected after を, at character 171, rather than at the limit.
TEST(WrittenLine, CutsLongRunsAfterAParticleBeforeTheLimit) {
    std::string run;
    for (int i = 0; i < 170; ++i) run += "あ";
    run += "を";
    for (int i = 0; i < 100; ++i) run += "い";
    const std::vector<LinePiece> pieces = CutLine(run);
    // Fatal on a wrong count, since the lines below index the pieces.
    ASSERT_EQ(pieces.size(), 2u);
    // Sizes are in bytes: a hiragana takes three in UTF-8, so 171 characters are 513 bytes.
    EXPECT_EQ(pieces[0].text.size(), 171u * 3);
    EXPECT_TRUE(pieces[0].text.ends_with("を"));
    // No particle near the limit: cut at the limit itself.
    std::string plain;
    for (int i = 0; i < 450; ++i) plain += "あ";
    const std::vector<LinePiece> cut = CutLine(plain);
    ASSERT_EQ(cut.size(), 3u);
    EXPECT_EQ(cut[0].text.size(), kMaxRun * 3);
    EXPECT_EQ(cut[1].text.size(), kMaxRun * 3);
    // What is left after two full pieces. 450 characters ending in a piece of 50 hold only with a
    // kMaxRun of 200.
    EXPECT_EQ(cut[2].text.size(), 50u * 3);
}

// The line's own 「 」 stay as text and the fake adds its own around each run, hence the doubled
// brackets around きょう. The seven words are four stretches of text and three runs in turn, and a
// word of text has empty kana.
TEST(WrittenLine, KeepsWhatIsNotKanaAndConvertsEachRun) {
    FakeConverter fake;
    const std::vector<Word> words = WriteLine("A「きょう」は、はれ。", fake);
    EXPECT_EQ(WrittenText(words), "A「「きょう」」「は」、「はれ」。");
    EXPECT_EQ(fake.seen, (std::vector<std::string>{"きょう", "は", "はれ"}));
    ASSERT_EQ(words.size(), 7u);
    EXPECT_EQ(words[0], (Word{"A「", ""}));
    EXPECT_EQ(words[1], (Word{"「きょう」", "きょう"}));
}

TEST(WrittenLine, NumbersReachTheConverterInDigitsAndKeepTheirKana) {
    FakeConverter fake;
    // Digits with the counter's kana; the converter cuts the number's word in two: they are
    // one word again, read as said.
    fake.answers["やく3000にんがあつまった"] = {
        {"約", "やく"}, {"3000", "3000"}, {"人が", "にんが"}, {"集まった", "あつまった"}};
    // Three words come from the converter's four: 3000 and 人が are joined because both lie on the
    // number さんぜんにん. The joined word gets back the kana of the run, not the 3000にんが that was fed.
    const std::vector<Word> words = WriteLine("やくさんぜんにんがあつまった", fake);
    EXPECT_EQ(fake.seen, (std::vector<std::string>{"やく3000にんがあつまった"}));
    const std::vector<Word> expected = {
        {"約", "やく"}, {"3000人が", "さんぜんにんが"}, {"集まった", "あつまった"}};
    EXPECT_EQ(words, expected);
}

// Where the converter does not write a number given with its counter's kana as the number
// (3000任), the run goes again with the number as written, which it keeps.
TEST(WrittenLine, ANumberWrittenOtherwiseGoesAgainAsWritten) {
    struct Row {
        const char* name;
        std::vector<Word> by_kana;  // the answer to the run with the counter's kana
        // One entry when the first answer is used, two when the run is asked again with the number
        // as written.
        std::vector<std::string> seen;
        std::string written;
    };
    const Row rows[] = {
        {"kept", {{"子供が", "こどもが"}, {"6人", "6にん"}, {"いた", "いた"}}, {"こどもが6にんいた"}, "子供が6人いた"},
        {"counter_written_otherwise",
         {{"子供が", "こどもが"}, {"6任", "6にん"}, {"板", "いた"}},
         {"こどもが6にんいた", "こどもが6人いた"},
         "「こどもが6人いた」"},
        {"digits_written_otherwise",
         {{"子供が", "こどもが"}, {"六人", "6にん"}, {"いた", "いた"}},
         {"こどもが6にんいた", "こどもが6人いた"},
         "「こどもが6人いた」"},
    };
    for (const Row& row : rows) {
        FakeConverter fake;
        // Only the form with the counter's kana is scripted. A second question, こどもが6人いた,
        // therefore comes back whole in 「」, which shows that the second answer replaced the first.
        fake.answers["こどもが6にんいた"] = row.by_kana;
        EXPECT_EQ(WrittenText(WriteRun("こどもがろくにんいた", fake)), row.written) << row.name;
        EXPECT_EQ(fake.seen, row.seen) << row.name;
    }
}

// A counter with kana in it goes again as ヶ月, whose か the converter cannot write 日, and
// comes back as か月 whichever form the converter gives.
TEST(WrittenLine, MonthsInAnyFormAreWrittenKaGetsu) {
    struct Row {
        const char* name;
        std::vector<Word> by_kana;  // the answer to the run with the counter's kana
        std::vector<std::string> seen;
        std::string written;
    };
    const Row rows[] = {
        {"small_ke_kept", {{"2ヶ月", "2かげつ"}, {"休んだ", "やすんだ"}}, {"2かげつやすんだ"}, "2か月休んだ"},
        {"kanji_ka_kept", {{"2箇月", "2かげつ"}, {"休んだ", "やすんだ"}}, {"2かげつやすんだ"}, "2か月休んだ"},
        {"day_for_ka_again_as_small_ke",
         {{"2日月", "2かげつ"}, {"休んだ", "やすんだ"}},
         {"2かげつやすんだ", "2ヶ月やすんだ"},
         "「2か月やすんだ」"},
    };
    for (const Row& row : rows) {
        FakeConverter fake;
        fake.answers["2かげつやすんだ"] = row.by_kana;
        const std::vector<Word> words = WriteRun("にかげつやすんだ", fake);
        EXPECT_EQ(WrittenText(words), row.written) << row.name;
        EXPECT_EQ(fake.seen, row.seen) << row.name;
        std::string kana;
        for (const Word& w : words) kana += w.kana;
        // The run's own kana must survive the second question too, though the fake then answers
        // with 2ヶ月やすんだ as its kana.
        EXPECT_EQ(kana, "にかげつやすんだ") << row.name;
    }
}

// Mozc writes 3万えん as 3万園 and 4だい as 4代: those go only as written.
TEST(WrittenLine, TenThousandsAndDaiGoAsWritten) {
    const std::pair<const char*, const char*> rows[] = {
        {"しゅうりにさんまんえんかかった", "しゅうりに3万円かかった"},
        {"くるまがよんだいとまっている", "くるまが4台とまっている"},
    };
    // Only what was fed is checked. FindNumbers gives a sure number digits for the kana form only
    // below 10000 and when its counter is not 台, so 30000 with 円 and 4 with 台 both go in as
    // written.
    for (const auto& [run, fed] : rows) {
        FakeConverter fake;
        WriteRun(run, fake);
        EXPECT_EQ(fake.seen, std::vector<std::string>{fed}) << run;
    }
}

// The edge is two characters after the digit: 5万円 has two and passes, 1億ドル has three and fails. 5あ
// fails because what follows the digit is hiragana.
TEST(WrittenLine, TellsANumberAtTheEndOfText) {
    const std::pair<const char*, bool> rows[] = {
        {"0.5％", true}, {"2.5倍", true}, {"5万円", true}, {"12", true}, {"1億ドル", false},
        {"台風", false}, {"5あ", false}, {"、", false},   {"", false},
    };
    for (const auto& [text, amount] : rows) EXPECT_EQ(EndsWithAmount(text), amount) << text;
}

// に right after a number in digits that Mozc takes for 煮 (0.5％煮上がった) is the particle;
// elsewhere 煮 stays.
TEST(WrittenLine, NiAfterANumberIsTheParticle) {
    struct Row {
        const char* name;
        const char* line;
        std::string written;
    };
    const Row rows[] = {
        {"after_a_percentage", "きんりは0.5％にあがった", "「きんりは」0.5％に上がった"},
        {"after_digits", "ねだんは120にあがった", "「ねだんは」120に上がった"},
        {"after_a_comma", "まめを、にあがった", "「まめを」、煮上がった"},
    };
    for (const Row& row : rows) {
        FakeConverter fake;
        // Both forms are scripted: the whole run gives 煮, and the rest without に gives 上がった. The
        // row after a comma must keep 煮, so the text before the run decides.
        fake.answers["にあがった"] = {{"煮上がった", "にあがった"}};
        fake.answers["あがった"] = {{"上がった", "あがった"}};
        const std::vector<Word> words = WriteLine(row.line, fake);
        EXPECT_EQ(WrittenText(words), row.written) << row.name;
        std::string kana;
        // A word of text has no kana, so its written form stands in for it. The sum must be the
        // input line again, with no character lost or doubled where に is split off.
        for (const Word& w : words) kana += w.kana.empty() ? w.written : w.kana;
        EXPECT_EQ(kana, row.line) << row.name;
    }
}

// Animals counted and then かっている are kept (飼っている), which Mozc writes as bought.
TEST(WrittenLine, CountedAnimalsAreKept) {
    struct Row {
        const char* name;
        const char* run;
        const char* fed;
        std::vector<Word> answer;
        std::string written;
    };
    const Row rows[] = {
        {"dogs", "いぬをさんびきかっている", "いぬを3びきかっている",
         {{"犬を", "いぬを"}, {"3匹", "3びき"}, {"買っている", "かっている"}}, "犬を3匹飼っている"},
        {"chickens_kept_spoken", "にわとりをはちわかってる", "にわとりを8わかってる",
         {{"鶏を", "にわとりを"}, {"8羽", "8わ"}, {"買ってる", "かってる"}}, "鶏を8羽飼ってる"},
        {"bought_once_stays", "いぬをさんびきかった", "いぬを3びきかった",
         {{"犬を", "いぬを"}, {"3匹", "3びき"}, {"買った", "かった"}}, "犬を3匹買った"},
        {"books_stay_bought", "ほんをさんさつかっている", "ほんを3さつかっている",
         {{"本を", "ほんを"}, {"3冊", "3さつ"}, {"買っている", "かっている"}}, "本を3冊買っている"},
    };
    for (const Row& row : rows) {
        FakeConverter fake;
        fake.answers[row.fed] = row.answer;
        EXPECT_EQ(WrittenText(WriteRun(row.run, fake)), row.written) << row.name;
        // One question only: 買 becomes 飼 in the answer already given. The rows that stay show that
        // both parts are needed, a counted animal and かっている or かってる; かった or a count of books
        // changes nothing.
        EXPECT_EQ(fake.seen, std::vector<std::string>{row.fed}) << row.name;
    }
}

// A homophone told by a word with it in the run; without that word Mozc's choice stays.
TEST(WrittenLine, HomophonesToldByTheWordsWithThem) {
    struct Row {
        const char* name;
        std::vector<Word> answer;
        std::string written;
    };
    const Row rows[] = {
        {"enforced_law", {{"法律が", "ほうりつが"}, {"思考される", "しこうされる"}}, "法律が施行される"},
        {"thought_stays", {{"彼の", "かれの"}, {"思考は", "しこうは"}, {"深い", "ふかい"}}, "彼の思考は深い"},
        {"city_and_residents", {{"氏は", "しは"}, {"住民に", "じゅうみんに"}}, "市は住民に"},
        {"mr_after_a_name_stays", {{"佐藤", "さとう"}, {"氏は", "しは"}, {"住民に", "じゅうみんに"}}, "佐藤氏は住民に"},
        {"city_alone_stays", {{"氏は", "しは"}, {"語った", "かたった"}}, "氏は語った"},
        {"river_to_swim_in", {{"皮で", "かわで"}, {"泳ぐ", "およぐ"}}, "川で泳ぐ"},
        {"skin_of_a_fish_stays", {{"魚の", "さかなの"}, {"皮を", "かわを"}, {"焼いた", "やいた"}}, "魚の皮を焼いた"},
        {"reflected_in_a_mirror", {{"鏡に", "かがみに"}, {"写った", "うつった"}}, "鏡に映った"},
        {"in_a_photo_stays", {{"写真に", "しゃしんに"}, {"写った", "うつった"}}, "写真に写った"},
        {"eggs_laid", {{"卵を", "たまごを"}, {"生んだ", "うんだ"}}, "卵を産んだ"},
        {"born_stays", {{"子供が", "こどもが"}, {"生まれた", "うまれた"}}, "子供が生まれた"},
        {"up_the_stairs", {{"階段を", "かいだんを"}, {"登った", "のぼった"}}, "階段を上った"},
        {"up_a_mountain_stays", {{"山に", "やまに"}, {"登った", "のぼった"}}, "山に登った"},
    };
    for (const Row& row : rows) {
        std::string run;
        // The run is put together from the answer's kana, so the key matches as long as the
        // numeral pass changes nothing. A new row with a number in it would miss its answer and
        // come back in 「」.
        for (const Word& w : row.answer) run += w.kana;
        FakeConverter fake;
        fake.answers[run] = row.answer;
        EXPECT_EQ(WrittenText(WriteRun(run, fake)), row.written) << row.name;
    }
}

// は taken for 歯 right after a noun is the particle again, the rest converted alone.
TEST(WrittenLine, TheTopicParticleIsNoTooth) {
    struct Row {
        const char* name;
        const char* run;
        std::vector<Word> answer;
        std::vector<Word> rest;  // the answer to the rest, when asked
        std::string written;
        // How often the converter is asked: 2 when the rest after は is tried alone, 1 when 歯 is
        // kept at once, as after a particle or at the start of the run.
        std::size_t asked;
    };
    const Row rows[] = {
        {"after_a_noun", "ちちはいしゃだった", {{"父", "ちち"}, {"歯医者だった", "はいしゃだった"}},
         {{"医者だった", "いしゃだった"}}, "父は医者だった", 2},
        {"after_a_name", "すずきさんはいしゃです", {{"鈴木さん", "すずきさん"}, {"歯医者です", "はいしゃです"}},
         {{"医者です", "いしゃです"}}, "鈴木さんは医者です", 2},
        {"after_a_particle", "こどもははいしゃが", {{"子供は", "こどもは"}, {"歯医者が", "はいしゃが"}}, {},
         "子供は歯医者が", 1},
        {"at_the_start", "はいしゃにいった", {{"歯医者に", "はいしゃに"}, {"行った", "いった"}}, {}, "歯医者に行った", 1},
        {"rest_coming_back_otherwise", "ちちはいしゃだった", {{"父", "ちち"}, {"歯医者だった", "はいしゃだった"}},
         {{"医者", "いしゃ"}}, "父歯医者だった", 2},
    };
    for (const Row& row : rows) {
        FakeConverter fake;
        fake.answers[row.run] = row.answer;
        // Drops the three bytes of は from the last word's kana, so はいしゃだった gives the key いしゃだった.
        // In the last row the answer to it covers only いしゃ, so the first answer stays although two
        // questions were asked.
        if (!row.rest.empty()) fake.answers[std::string(row.answer.back().kana).substr(3)] = row.rest;
        EXPECT_EQ(WrittenText(WriteRun(row.run, fake)), row.written) << row.name;
        EXPECT_EQ(fake.seen.size(), row.asked) << row.name;
    }
}

// のぼる after an amount is 上る; elsewhere Mozc's 登る stays.
TEST(WrittenLine, AnAmountRisesAndAMountainIsClimbed) {
    struct Row {
        const char* name;
        const char* run;
        std::vector<Word> answer;  // to the run as the converter sees it
        const char* written;
    };
    // The kana here are those of the run as fed: 1万人に goes in as written because its value is
    // 10000, 300えん with its counter's kana. In the last row 3にんで is a number too, but やまに stands
    // between it and のぼった, so 登 stays.
    const Row rows[] = {
        {"amount", "さんかしゃはいちまんにんにのぼった",
         {{"参加者は", "さんかしゃは"}, {"1万人に", "1万人に"}, {"登った", "のぼった"}}, "参加者は1万人に上った"},
        {"amount_apart_from_ni", "そんしつはさんびゃくえんにのぼる",
         {{"損失は", "そんしつは"}, {"300円", "300えん"}, {"に", "に"}, {"登る", "のぼる"}}, "損失は300円に上る"},
        {"mountain", "やまにのぼった", {{"山に", "やまに"}, {"登った", "のぼった"}}, "山に登った"},
        {"number_before_the_mountain", "さんにんでやまにのぼった",
         {{"3人で", "3にんで"}, {"山に", "やまに"}, {"登った", "のぼった"}}, "3人で山に登った"},
    };
    for (const Row& row : rows) {
        FakeConverter fake;
        std::string fed;
        // Joins the fed form from the answer, digits and all; row.run has the numbers in kana and
        // would not match.
        for (const Word& w : row.answer) fed += w.kana;
        fake.answers[fed] = row.answer;
        EXPECT_EQ(WrittenText(WriteRun(row.run, fake)), row.written) << row.name;
    }
}

// An unsure number is fed in kana and settled by how the converter writes it. にかい fits both 回 and
// 階: 二 and 階に become 2階に, 二回に becomes 2回に. In ごごにかいぎ the converter writes に and 会議, so no number
// is made. A sure number in the same run still goes in as digits, as 3000にんが does beside にさつ.
TEST(WrittenLine, AnUnsureNumberIsTheConvertersToTell) {
    struct Row {
        const char* name;
        const char* run;
        std::vector<Word> answer;  // what the converter gives for the run, kana kept
        std::vector<Word> words;
    };
    const Row rows[] = {
        {"written_as_number_in_two_words",
         "にかいにすんでいる",
         {{"二", "に"}, {"階に", "かいに"}, {"住んでいる", "すんでいる"}},
         {{"2階に", "にかいに"}, {"住んでいる", "すんでいる"}}},
        {"the_other_counter_of_the_reading",
         "にかいにすんでいる",
         {{"二回に", "にかいに"}, {"住んでいる", "すんでいる"}},
         {{"2回に", "にかいに"}, {"住んでいる", "すんでいる"}}},
        {"written_as_words",
         "ごごにかいぎ",
         {{"午後", "ごご"}, {"に", "に"}, {"会議", "かいぎ"}},
         {{"午後", "ごご"}, {"に", "に"}, {"会議", "かいぎ"}}},
        {"another_form_of_the_counter",
         "さんかこくごをはなす",
         {{"三ヶ国語を", "さんかこくごを"}, {"話す", "はなす"}},
         {{"3か国語を", "さんかこくごを"}, {"話す", "はなす"}}},
        {"after_a_sure_number",
         "さんぜんにんがにさつよんだ",
         {{"3000人が", "3000にんが"}, {"二", "に"}, {"冊", "さつ"}, {"読んだ", "よんだ"}},
         {{"3000人が", "さんぜんにんが"}, {"2冊", "にさつ"}, {"読んだ", "よんだ"}}},
    };
    for (const Row& row : rows) {
        FakeConverter fake;
        std::string fed;
        for (const Word& w : row.answer) fed += w.kana;
        fake.answers[fed] = row.answer;
        EXPECT_EQ(WriteRun(row.run, fake), row.words) << row.name;
        // The unsure number costs no second question: the one answer is both the choice and the
        // source of the words.
        EXPECT_EQ(fake.seen, std::vector<std::string>{fed}) << row.name;
    }
}

// The number fills the run between the brackets, leaving nothing to convert, so the fake must not
// be asked. The 「 」 in the result are the line's own.
TEST(WrittenLine, ARunOfANumberAloneNeedsNoConverter) {
    FakeConverter fake;
    const std::vector<Word> words = WriteLine("「さんぜんにん」", fake);
    EXPECT_TRUE(fake.seen.empty());
    EXPECT_EQ(WrittenText(words), "「3000人」");
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[1], (Word{"3000人", "さんぜんにん"}));
}

TEST(WrittenLine, RubyOverTheKanjiOnly) {
    // Shared kana come off at both ends: お茶を keeps お and を outside and puts ちゃ over 茶. 昨日 shares
    // none, so the ruby covers it whole. Katakana does not count as shared with its hiragana, so
    // ケーキ gets ruby, while あい, all hiragana, gets none even where its reading differs.
    const std::pair<Word, const char*> rows[] = {
        {{"政府は", "せいふは"}, "<ruby>政府<rt>せいふ</rt></ruby>は"},
        {{"お茶を", "おちゃを"}, "お<ruby>茶<rt>ちゃ</rt></ruby>を"},
        {{"昨日", "きのう"}, "<ruby>昨日<rt>きのう</rt></ruby>"},
        {{"食べる", "たべる"}, "<ruby>食<rt>た</rt></ruby>べる"},
        {{"こんにちは", "こんにちは"}, "こんにちは"},
        {{"<&>", ""}, "&lt;&amp;&gt;"},
        {{"3000人", "さんぜんにん"}, "<ruby>3000人<rt>さんぜんにん</rt></ruby>"},
        {{"ケーキ", "けーき"}, "<ruby>ケーキ<rt>けーき</rt></ruby>"},
        {{"あい", "あいい"}, "あい"},
    };
    for (const auto& [word, html] : rows) EXPECT_EQ(RubyHtml(word), html) << word.written;
}

}  // namespace
}  // namespace sorina::writing
