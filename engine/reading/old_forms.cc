/*
 * Replaces old kanji forms with modern ones, for a single code point or through a whole UTF-8
 * string. A sorted table holds the pairs; its first and last entries bound a range, and a bitset
 * over that range, filled from the table, tells which code points are worth a binary search. The
 * string pass decodes three-byte sequences, looks each one up and writes the result over the same
 * three bytes, so nothing moves. A new pair goes in at its sorted place, and the bounds and bits
 * follow from it.
 */
#include "engine/reading/old_forms.h"

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <iterator>

namespace sorina::reading {
namespace {

struct Pair {
    // The mapping runs one way: 畫 and 畵 both give 画, so an old form cannot be recovered from its
    // modern one.
    char32_t old_form, modern;
};

// Sorted by the old form.
constexpr Pair kForms[] = {
    {U'乘', U'乗'}, {U'亞', U'亜'}, {U'佛', U'仏'}, {U'來', U'来'}, {U'假', U'仮'}, {U'傳', U'伝'}, {U'僞', U'偽'},
    {U'價', U'価'}, {U'儉', U'倹'}, {U'兒', U'児'}, {U'兩', U'両'}, {U'冨', U'富'}, {U'劍', U'剣'}, {U'勞', U'労'},
    {U'勳', U'勲'}, {U'勵', U'励'}, {U'區', U'区'}, {U'卷', U'巻'}, {U'卽', U'即'}, {U'參', U'参'}, {U'單', U'単'},
    {U'嚴', U'厳'}, {U'圈', U'圏'}, {U'國', U'国'}, {U'圍', U'囲'}, {U'圓', U'円'}, {U'圖', U'図'}, {U'團', U'団'},
    {U'壓', U'圧'}, {U'壞', U'壊'}, {U'壯', U'壮'}, {U'壹', U'壱'}, {U'壽', U'寿'}, {U'奬', U'奨'}, {U'孃', U'嬢'},
    {U'學', U'学'}, {U'寢', U'寝'}, {U'實', U'実'}, {U'寫', U'写'}, {U'寶', U'宝'}, {U'將', U'将'}, {U'專', U'専'},
    {U'對', U'対'}, {U'屆', U'届'}, {U'屬', U'属'}, {U'嶋', U'島'}, {U'嶽', U'岳'}, {U'巖', U'巌'}, {U'巢', U'巣'},
    {U'帶', U'帯'}, {U'廢', U'廃'}, {U'廣', U'広'}, {U'廳', U'庁'}, {U'彈', U'弾'}, {U'彌', U'弥'}, {U'徑', U'径'},
    {U'從', U'従'}, {U'徵', U'徴'}, {U'德', U'徳'}, {U'恆', U'恒'}, {U'惠', U'恵'}, {U'惡', U'悪'}, {U'惱', U'悩'},
    {U'慘', U'惨'}, {U'應', U'応'}, {U'懷', U'懐'}, {U'戀', U'恋'}, {U'戰', U'戦'}, {U'戲', U'戯'}, {U'拂', U'払'},
    {U'拔', U'抜'}, {U'拜', U'拝'}, {U'搖', U'揺'}, {U'擔', U'担'}, {U'據', U'拠'}, {U'擧', U'挙'}, {U'攝', U'摂'},
    {U'效', U'効'}, {U'敍', U'叙'}, {U'敎', U'教'}, {U'數', U'数'}, {U'斷', U'断'}, {U'晉', U'晋'}, {U'晝', U'昼'},
    {U'曉', U'暁'}, {U'會', U'会'}, {U'條', U'条'}, {U'棧', U'桟'}, {U'榮', U'栄'}, {U'樂', U'楽'}, {U'樓', U'楼'},
    {U'檢', U'検'}, {U'櫻', U'桜'}, {U'歡', U'歓'}, {U'歲', U'歳'}, {U'歷', U'歴'}, {U'歸', U'帰'}, {U'殘', U'残'},
    {U'殼', U'殻'}, {U'每', U'毎'}, {U'氣', U'気'}, {U'沒', U'没'}, {U'淚', U'涙'}, {U'淸', U'清'}, {U'淺', U'浅'},
    {U'渴', U'渇'}, {U'溪', U'渓'}, {U'滯', U'滞'}, {U'滿', U'満'}, {U'澁', U'渋'}, {U'澤', U'沢'}, {U'濕', U'湿'},
    {U'濟', U'済'}, {U'濱', U'浜'}, {U'瀧', U'滝'}, {U'灣', U'湾'}, {U'燈', U'灯'}, {U'燒', U'焼'}, {U'營', U'営'},
    {U'爐', U'炉'}, {U'爭', U'争'}, {U'爲', U'為'}, {U'犧', U'犠'}, {U'狀', U'状'}, {U'獨', U'独'}, {U'獵', U'猟'},
    {U'獻', U'献'}, {U'瓣', U'弁'}, {U'甁', U'瓶'}, {U'產', U'産'}, {U'畫', U'画'}, {U'畵', U'画'}, {U'當', U'当'},
    {U'疊', U'畳'}, {U'癡', U'痴'}, {U'發', U'発'}, {U'盜', U'盗'}, {U'盡', U'尽'}, {U'眞', U'真'}, {U'眾', U'衆'},
    {U'硏', U'研'}, {U'碎', U'砕'}, {U'碕', U'崎'}, {U'祕', U'秘'}, {U'禪', U'禅'}, {U'禮', U'礼'}, {U'稅', U'税'},
    {U'稱', U'称'}, {U'稻', U'稲'}, {U'穗', U'穂'}, {U'穩', U'穏'}, {U'窗', U'窓'}, {U'竊', U'窃'}, {U'竝', U'並'},
    {U'粹', U'粋'}, {U'絕', U'絶'}, {U'絲', U'糸'}, {U'經', U'経'}, {U'縣', U'県'}, {U'縱', U'縦'}, {U'總', U'総'},
    {U'繪', U'絵'}, {U'繼', U'継'}, {U'續', U'続'}, {U'纖', U'繊'}, {U'缺', U'欠'}, {U'罐', U'缶'}, {U'聲', U'声'},
    {U'聽', U'聴'}, {U'肅', U'粛'}, {U'腦', U'脳'}, {U'膽', U'胆'}, {U'臺', U'台'}, {U'與', U'与'}, {U'舊', U'旧'},
    {U'艷', U'艶'}, {U'莊', U'荘'}, {U'莖', U'茎'}, {U'萬', U'万'}, {U'薰', U'薫'}, {U'藏', U'蔵'}, {U'藥', U'薬'},
    {U'處', U'処'}, {U'虛', U'虚'}, {U'號', U'号'}, {U'螢', U'蛍'}, {U'蟲', U'虫'}, {U'蠶', U'蚕'}, {U'衞', U'衛'},
    {U'裝', U'装'}, {U'覺', U'覚'}, {U'覽', U'覧'}, {U'觀', U'観'}, {U'觸', U'触'}, {U'謠', U'謡'}, {U'證', U'証'},
    {U'譯', U'訳'}, {U'讀', U'読'}, {U'變', U'変'}, {U'讓', U'譲'}, {U'讚', U'讃'}, {U'豐', U'豊'}, {U'豫', U'予'},
    {U'豬', U'猪'}, {U'貳', U'弐'}, {U'賣', U'売'}, {U'賤', U'賎'}, {U'賴', U'頼'}, {U'贊', U'賛'}, {U'踐', U'践'},
    {U'輕', U'軽'}, {U'轉', U'転'}, {U'辧', U'弁'}, {U'辨', U'弁'}, {U'辭', U'辞'}, {U'辯', U'弁'}, {U'遙', U'遥'},
    {U'遞', U'逓'}, {U'遲', U'遅'}, {U'邉', U'辺'}, {U'邊', U'辺'}, {U'郞', U'郎'}, {U'鄕', U'郷'}, {U'醉', U'酔'},
    {U'醫', U'医'}, {U'醬', U'醤'}, {U'釀', U'醸'}, {U'釋', U'釈'}, {U'錢', U'銭'}, {U'鎭', U'鎮'}, {U'鐵', U'鉄'},
    {U'鑄', U'鋳'}, {U'鑛', U'鉱'}, {U'閒', U'間'}, {U'閱', U'閲'}, {U'關', U'関'}, {U'陷', U'陥'}, {U'隨', U'随'},
    {U'險', U'険'}, {U'隱', U'隠'}, {U'隸', U'隷'}, {U'雙', U'双'}, {U'雜', U'雑'}, {U'霸', U'覇'}, {U'靈', U'霊'},
    {U'靑', U'青'}, {U'靜', U'静'}, {U'頹', U'頽'}, {U'顏', U'顔'}, {U'顚', U'顛'}, {U'顯', U'顕'}, {U'飜', U'翻'},
    {U'飮', U'飲'}, {U'餘', U'余'}, {U'驅', U'駆'}, {U'驒', U'騨'}, {U'驗', U'験'}, {U'驛', U'駅'}, {U'髓', U'髄'},
    {U'體', U'体'}, {U'髙', U'高'}, {U'髮', U'髪'}, {U'鬪', U'闘'}, {U'鬭', U'闘'}, {U'鷄', U'鶏'}, {U'鷗', U'鴎'},
    {U'鹽', U'塩'}, {U'麥', U'麦'}, {U'麪', U'麺'}, {U'黃', U'黄'}, {U'黑', U'黒'}, {U'默', U'黙'}, {U'點', U'点'},
    {U'黨', U'党'}, {U'齊', U'斉'}, {U'齋', U'斎'}, {U'齒', U'歯'}, {U'齡', U'齢'}, {U'龜', U'亀'}, {U'﨑', U'崎'},
};

// The first and last code points of the table, so that most characters are passed at once.
constexpr char32_t kFirst = kForms[0].old_form;
// Right only while the table is sorted. From 乘 (U+4E58) to 﨑 (U+FA11) the range spans 43962 code
// points, about 5.5 KB as bits.
constexpr char32_t kLast = kForms[std::size(kForms) - 1].old_form;

}  // namespace

namespace {

// One bit for each code point of the table's range that is an old form.
const std::bitset<kLast - kFirst + 1>& OldForms() {
    // Filled on the first call; the language makes other threads wait for that, and afterwards the
    // bits are only read.
    static const std::bitset<kLast - kFirst + 1> bits = [] {
        std::bitset<kLast - kFirst + 1> b;
        for (const Pair& p : kForms) b.set(p.old_form - kFirst);
        return b;
    }();
    return bits;
}

}  // namespace

char32_t ModernForm(char32_t c) {
    // The bounds come first: below kFirst the subtraction would wrap around, and test() throws for
    // a position past the bitset's end.
    if (c < kFirst || c > kLast || !OldForms().test(c - kFirst)) return c;
    const Pair* p = std::lower_bound(std::begin(kForms), std::end(kForms), c,
                                     [](const Pair& a, char32_t b) { return a.old_form < b; });
    // The search relies on the table's order: an entry out of place could be missed, and its
    // character would then come back unchanged.
    return p != std::end(kForms) && p->old_form == c ? p->modern : c;
}

bool ModernizeInPlace(std::string& text) {
    bool changed = false;
    // Unsigned bytes, because char may be signed and a lead byte such as 0xE5 would then compare
    // as negative.
    auto* b = reinterpret_cast<std::uint8_t*>(text.data());
    const std::size_t n = text.size();
    // The table's characters are three-byte sequences from U+4E58 on: their first byte is E4
    // or above, and the bytes of kana (E3) and of ASCII are passed one by one.
    static_assert(kFirst >= 0x4000 && kLast <= 0xFFFF);
    // Written as i + 2 < n because n - 2 would wrap for a text of fewer than two bytes. A sequence
    // cut off at the end is left alone.
    for (std::size_t i = 0; i + 2 < n; ++i) {
        // A mismatch moves on by one byte only, so a stray E5 before 國 does not hide it: the next
        // step starts at the real lead byte.
        if (b[i] < 0xE4 || b[i] > 0xEF || (b[i + 1] & 0xC0) != 0x80 || (b[i + 2] & 0xC0) != 0x80) continue;
        // 國 is E5 9C 8B: 0x5000, 0x700 and 0x0B join to U+570B. Its modern form 国, U+56FD, is
        // written back as E5 9B BD.
        const char32_t c = (char32_t{b[i] & 0x0Fu} << 12) | (char32_t{b[i + 1] & 0x3Fu} << 6) | (b[i + 2] & 0x3Fu);
        const char32_t m = ModernForm(c);
        if (m != c) {
            // Fits only a modern form from U+0800 to U+FFFF, which needs exactly three bytes.
            b[i] = static_cast<std::uint8_t>(0xE0 | (m >> 12));
            b[i + 1] = static_cast<std::uint8_t>(0x80 | ((m >> 6) & 0x3F));
            b[i + 2] = static_cast<std::uint8_t>(0x80 | (m & 0x3F));
            changed = true;
        }
        // With the loop's own step this passes the whole character.
        i += 2;
    }
    return changed;
}

}  // namespace sorina::reading
