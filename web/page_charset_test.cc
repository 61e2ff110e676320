/*
 * Checks how a page's charset is chosen and its bytes turned into text, by rows of input and
 * expected output. Qt Test runs each function once per row of the _data function of the same name.
 * Most rows go through DecodePage, so they test the order of the rules as well as the decoders;
 * CharsetOfContentType and CharsetOfMeta also have tables of their own. The byte constants at the
 * top spell one short text in three charsets, and a row that picks the wrong charset gives other
 * text. The last test makes its bytes with Qt's encoder instead of constants.
 */
#include "web/page_charset.h"

#include <QStringEncoder>
#include <QTest>

#include "engine/kana.h"
#include "web/qt_text.h"

using namespace sorina::web;

namespace {

// かなとカナ①～ in each of the three charsets Japanese pages come in.
const QString kText = QStringLiteral(u"かなとカナ①～");
// Two bytes a character: 82A9 is か, 834A is カ, 8740 is ① and 8160 is ～.
const QByteArray kSjis = QByteArray::fromHex("82a982c882c6834a836987408160");
const QByteArray kEuc = QByteArray::fromHex("a4aba4caa4c8a5aba5caada1a1c1");
// EUC-JP's A1 C1 is 〜 as JIS has it, as text files read it, where code page 932 has ～.
const QString kEucText = QStringLiteral(u"かなとカナ①〜");
// Three bytes a character; the last, EF BD 9E, is U+FF5E, the ～ that 8160 gives in code page 932,
// so both arrays decode to kText.
const QByteArray kUtf8 = QByteArray::fromHex("e3818be381aae381a8e382abe3838ae291a0efbd9e");

// Every kana of the table in both columns, and the half-width forms the mapping folds.
QString EveryKana() {
    // The result is both the input to encode and the text expected back, so a character that one
    // of the tested charsets lacks would fail the test at the encoder.
    QString s;
    for (const sorina::KanaPair& row : sorina::kKanaPairs) s += QChar(row.japanese), s += QChar(row.sorina);
    // 56 half-width characters, ｦ to ﾝ; the two half-width sound marks at FF9E and FF9F lie
    // outside the range.
    for (char16_t c = 0xFF66; c <= 0xFF9D; ++c) s += QChar(c);
    return s;
}

}  // namespace

// The slot names matter: Qt Test finds the rows of a test by adding _data to its name, so the two
// must be renamed together.
class PageCharsetTest : public QObject {
    Q_OBJECT

private slots:
    void decodesByDeclaration_data();
    void decodesByDeclaration();
    void contentTypeCharset_data();
    void contentTypeCharset();
    void metaCharset_data();
    void metaCharset();
    void refusesUtf7_data();
    void refusesUtf7();
    void labels_data();
    void labels();
    void everyKanaSurvives_data();
    void everyKanaSurvives();
};

// Markup in a page is decoded with the rest, so a row with a tag in its bytes has the same tag at
// the front of its expected text. The values of a row must follow the order and types of the
// columns.
void PageCharsetTest::decodesByDeclaration_data() {
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("expected");

    QTest::newRow("header Shift_JIS") << QByteArray("text/html; charset=Shift_JIS") << kSjis << kText;
    QTest::newRow("header Windows-31J quoted") << QByteArray("text/html; charset=\"Windows-31J\"") << kSjis << kText;
    QTest::newRow("header EUC-JP, NEC circled one") << QByteArray("text/html;charset=EUC-JP") << kEuc << kEucText;
    // Read as files are: JIS X 0212 too (丂 and ©), which EUC-JP-MS read the same before.
    QTest::newRow("header EUC-JP, JIS X 0212")
        << QByteArray("text/html;charset=EUC-JP") << QByteArray("\x8F\xB0\xA1\x8F\xA2\xED\xA1\xDD")
        << QStringLiteral(u"丂©−");
    QTest::newRow("header utf-8") << QByteArray("text/html; charset=utf-8") << kUtf8 << kText;
    // The bytes are EUC-JP while the meta claims Shift_JIS, so letting the meta win would garble
    // the kana.
    QTest::newRow("header beats meta") << QByteArray("text/html; charset=EUC-JP")
                                       << "<meta charset=\"Shift_JIS\">" + kEuc
                                       << "<meta charset=\"Shift_JIS\">" + kEucText;
    // "text/html" has no semicolon, so CharsetOfContentType gives nothing and the meta is asked.
    // The tag also shows that upper case and a missing pair of quotes do not matter.
    QTest::newRow("meta charset, header without one")
        << QByteArray("text/html") << "<html><head><META CHARSET=euc-jp></head>" + kEuc
        << "<html><head><META CHARSET=euc-jp></head>" + kEucText;
    QTest::newRow("meta http-equiv") << QByteArray()
                                     << "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-JP\">" +
                                            kEuc
                                     << "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-JP\">" +
                                            kEucText;
    QTest::newRow("meta content before http-equiv")
        << QByteArray() << "<meta content='text/html;charset=utf-8' HTTP-EQUIV='content-type'/>" + kUtf8
        << "<meta content='text/html;charset=utf-8' HTTP-EQUIV='content-type'/>" + kText;
    // Were this taken as a declaration, the Shift_JIS bytes would be read as UTF-8 and come out as
    // U+FFFD.
    QTest::newRow("meta content without http-equiv is no declaration")
        << QByteArray() << "<meta name=x content=\"charset=utf-8\">" + kSjis
        << "<meta name=x content=\"charset=utf-8\">" + kText;
    // The lone > inside the comment is there on purpose: a scan that ended the comment at the
    // first > would go on to find the meta.
    QTest::newRow("meta in a comment is no declaration")
        << QByteArray() << "<!-- a > b <meta charset=utf-8> -->" + kSjis
        << "<!-- a > b <meta charset=utf-8> -->" + kText;
    QTest::newRow("meta in an attribute value is no declaration")
        << QByteArray() << "<a title=\"<meta charset=utf-8>\">" + kSjis << "<a title=\"<meta charset=utf-8>\">" + kText;
    // 4000 spaces and a tag of 20 bytes end at 4020, inside the 4096 that are scanned.
    QTest::newRow("meta near the end of the first 4 KB")
        << QByteArray() << QByteArray(4000, ' ') + "<meta charset=utf-8>" + kUtf8
        << QString(4000, u' ') + "<meta charset=utf-8>" + kText;
    // A tag that can be found as ASCII bytes cannot stand in a UTF-16 page, so the Encoding
    // Standard takes such a label in a meta as UTF-8.
    QTest::newRow("meta utf-16 means utf-8")
        << QByteArray() << "<meta charset=utf-16>" + kUtf8 << "<meta charset=utf-16>" + kText;
    QTest::newRow("unknown header charset falls to the meta")
        << QByteArray("text/html; charset=x-no-such") << "<meta charset=euc-jp>" + kEuc
        << "<meta charset=euc-jp>" + kEucText;
    // In UTF-7, +ADw-b+AD4- would be <b>; the expected text keeps the characters as they stand.
    QTest::newRow("utf-7 header falls to the meta")
        << QByteArray("text/html; charset=utf-7") << "<meta charset=euc-jp>+ADw-b+AD4-" + kEuc
        << "<meta charset=euc-jp>+ADw-b+AD4-" + kEucText;
    QTest::newRow("unknown meta charset falls to the detection")
        << QByteArray() << "<meta charset=x-no-such>" + kSjis << "<meta charset=x-no-such>" + kText;
    QTest::newRow("nothing declared is code page 932") << QByteArray("text/html") << kSjis << kText;
    // Undeclared pages are read as text files are: by the detection of the text library.
    QTest::newRow("nothing declared, utf-8") << QByteArray("text/html") << "<p>" + kUtf8 << "<p>" + kText;
    QTest::newRow("nothing declared, euc-jp") << QByteArray() << "<p>" + kEuc << "<p>" + kEucText;
    // ESC $ B switches to two-byte characters, where the ASCII pairs $+ and $J are か and な; ESC (
    // B switches back before the closing tag.
    QTest::newRow("nothing declared, iso-2022-jp")
        << QByteArray("text/html") << QByteArray("<p>\x1B$B$+$J\x1B(B</p>") << QStringLiteral(u"<p>かな</p>");
    QTest::newRow("unknown meta charset, utf-8 page")
        << QByteArray() << "<meta charset=x-no-such>" + kUtf8 << "<meta charset=x-no-such>" + kText;
    // DecodePage cuts off the three bytes of the mark before decoding, so the expected text starts
    // at the first kana.
    QTest::newRow("utf-8 BOM beats the header, BOM left out")
        << QByteArray("text/html; charset=Shift_JIS") << "\xEF\xBB\xBF" + kUtf8 << kText;
    // utf16() gives the code units in the byte order of the machine, so they agree with the FF FE
    // mark on a little-endian one. Each unit is two bytes, hence the doubled size.
    QTest::newRow("utf-16le BOM") << QByteArray("text/html")
                                  << QByteArray("\xFF\xFE", 2) +
                                         QByteArray(reinterpret_cast<const char*>(kText.utf16()), kText.size() * 2)
                                  << kText;
    // UTF-16 as pages have always been read: code units as they stand, lone surrogates too;
    // half a unit at the end U+FFFD, but one byte alone nothing; a second mark of the same
    // byte order is no text, one of the other order is.
    QTest::newRow("utf-16be BOM, lone surrogate, half a unit")
        << QByteArray("text/html") << QByteArray("\xFE\xFF\x30\x42\xD8\x00\x00", 7)
        << sorina::FromU16(u"あ\xD800\uFFFD");
    // The label utf-16 means little-endian: 42 30 is U+3042 and 00 DC is the lone surrogate
    // U+DC00. The length is passed because the zero byte would otherwise end the literal early.
    QTest::newRow("utf-16 header, no BOM")
        << QByteArray("text/html; charset=utf-16") << QByteArray("\x42\x30\x00\xDC", 4) << sorina::FromU16(u"あ\xDC00");
    // The first FF FE is cut off as the mark, and DecodeUtf16 drops the second as a leading
    // U+FEFF, which leaves 41 00.
    QTest::newRow("utf-16le second mark is no text")
        << QByteArray("text/html") << QByteArray("\xFF\xFE\xFF\xFE\x41\x00", 6) << QStringLiteral(u"A");
    // Read as little-endian, FE FF is U+FFFE and not U+FEFF, so it stays in the text.
    QTest::newRow("utf-16le then a big-endian mark")
        << QByteArray("text/html") << QByteArray("\xFF\xFE\xFE\xFF\x41\x00", 6) << sorina::FromU16(u"\uFFFEA");
    QTest::newRow("utf-16le mark and one byte")
        << QByteArray("text/html") << QByteArray("\xFF\xFE\x41", 3) << QString();
    // Three bytes are left after the first mark, so the rule for a single byte does not apply: the
    // second mark is dropped and the 41 becomes U+FFFD. Compare the row above, where one byte is
    // left and nothing comes out.
    QTest::newRow("utf-16be mark, mark and one byte")
        << QByteArray("text/html") << QByteArray("\xFE\xFF\xFE\xFF\x41", 5) << sorina::FromU16(u"\uFFFD");
    QTest::newRow("other charsets by the platform's converters")
        << QByteArray("text/html; charset=windows-1252") << QByteArray("caf\xE9") << QStringLiteral(u"café");
    // A4 starts a two-byte character, but < cannot end one. Only the A4 is replaced; swallowing
    // the < with it would break the tag.
    QTest::newRow("bad EUC-JP lead keeps the markup after it")
        << QByteArray("text/html; charset=euc-jp") << QByteArray("\xA4<b>") << QStringLiteral(u"\uFFFD<b>");
    QTest::newRow("EUC-JP cut off at the end")
        << QByteArray("text/html; charset=euc-jp") << QByteArray("\xA4\xA2\xA4") << QStringLiteral(u"あ\uFFFD");
    // A null QString compares equal to an empty one, so this row does not tell them apart.
    QTest::newRow("empty page") << QByteArray("text/html; charset=euc-jp") << QByteArray() << QString();
}

void PageCharsetTest::decodesByDeclaration() {
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, page);
    QFETCH(QString, expected);
    QCOMPARE(DecodePage(page, contentType), expected);
}

void PageCharsetTest::contentTypeCharset_data() {
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("expected");  // empty: none

    QTest::newRow("plain") << QByteArray("text/html; charset=EUC-JP") << QByteArray("euc-jp");
    QTest::newRow("quoted, no space") << QByteArray("text/html;charset=\"Shift_JIS\"") << QByteArray("shift_jis");
    QTest::newRow("further parameter") << QByteArray("text/html; charset=utf-8; x=1") << QByteArray("utf-8");
    QTest::newRow("none") << QByteArray("text/html") << QByteArray();
    // Parameters are looked for only after the first semicolon, and here there is none.
    QTest::newRow("charset in the media type is none") << QByteArray("charset=utf-8") << QByteArray();
}

void PageCharsetTest::contentTypeCharset() {
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, expected);
    // No charset and an empty charset both become an empty array here, which is what lets the
    // tables write "none" as QByteArray().
    QCOMPARE(CharsetOfContentType(contentType).value_or(QByteArray()), expected);
}

void PageCharsetTest::metaCharset_data() {
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("expected");  // empty: none

    QTest::newRow("charset") << QByteArray("<meta charset=\"EUC-JP\">") << QByteArray("euc-jp");
    QTest::newRow("unquoted, self-closing") << QByteArray("<meta charset=UTF-8 />") << QByteArray("utf-8");
    // CharsetOfMeta passes a check of the label into the scan, so a meta with an unknown label is
    // passed over and the search goes on instead of stopping there.
    QTest::newRow("second meta after an unknown one")
        << QByteArray("<meta charset=nonsense><meta charset=shift_jis>") << QByteArray("shift_jis");
    QTest::newRow("second meta after a utf-7 one")
        << QByteArray("<meta charset=UTF-7><meta charset=euc-jp>") << QByteArray("euc-jp");
    QTest::newRow("second meta after an HZ one")
        << QByteArray("<meta charset=HZ-GB-2312><meta charset=euc-jp>") << QByteArray("euc-jp");
    QTest::newRow("second meta after an EBCDIC one")
        << QByteArray("<meta charset=IBM037><meta charset=shift_jis>") << QByteArray("shift_jis");
    // Only a meta is changed this way; in a header the same label maps the high bytes to
    // private-use characters, as a row of labels_data shows.
    QTest::newRow("x-user-defined in a meta is windows-1252")
        << QByteArray("<meta charset=x-user-defined>") << QByteArray("windows-1252");
    QTest::newRow("unicodefffe in a meta is utf-8") << QByteArray("<meta charset=unicodeFFFE>") << QByteArray("utf-8");
    QTest::newRow("utf-7 alone") << QByteArray("<meta charset=utf-7>") << QByteArray();
    QTest::newRow("http-equiv not content-type")
        << QByteArray("<meta http-equiv=refresh content=\"0; charset=utf-8\">") << QByteArray();
    QTest::newRow("metadata tag is no meta") << QByteArray("<metadata charset=utf-8>") << QByteArray();
    // The tag starts at offset 4096, the first byte past the scanned part.
    QTest::newRow("after the first 4 KB") << QByteArray(kMetaScanBytes, ' ') + "<meta charset=utf-8>" << QByteArray();
    // The tag starts at offset 4086, so only its first ten bytes, "<meta char", are in the scanned
    // part, and half a tag declares nothing.
    QTest::newRow("cut off by the 4 KB limit")
        << QByteArray(kMetaScanBytes - 10, ' ') + "<meta charset=utf-8>" << QByteArray();
    QTest::newRow("unclosed comment") << QByteArray("<!-- <meta charset=utf-8>") << QByteArray();
}

void PageCharsetTest::metaCharset() {
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, expected);
    QCOMPARE(CharsetOfMeta(page).value_or(QByteArray()), expected);
}

// UTF-7 turns ASCII into markup, so a page declaring it is read as if it declared nothing.
void PageCharsetTest::refusesUtf7_data() {
    QTest::addColumn<QByteArray>("label");
    QTest::addColumn<bool>("inMeta");  // else in the Content-Type header

    const QByteArray labels[] = {
        "utf-7", "UTF-7", "x-unicode-2-0-utf-7", "unicode-1-1-utf-7", "csUnicode11UTF7", "Unicode-2-0-UTF-7",
        "utf7",  "UTF_7", "windows-65000",       "utf-7,version=1"};
    for (const QByteArray& label : labels) {
        QTest::addRow("header %s", label.constData()) << label << false;
        QTest::addRow("meta %s", label.constData()) << label << true;
    }
    // The empty label is a signal to refusesUtf7 to write the http-equiv form of the tag, which
    // has its label built in.
    QTest::addRow("meta http-equiv utf-7") << QByteArray() << true;
}

void PageCharsetTest::refusesUtf7() {
    QFETCH(QByteArray, label);
    QFETCH(bool, inMeta);
    // Read as UTF-7, this would be <script>alert(1)</script>, as +ADw- stands for < and +AD4- for
    // >.
    const QByteArray script = "+ADw-script+AD4-alert(1)+ADw-/script+AD4-";
    QByteArray head;
    QByteArray contentType = "text/html";
    // Either the header or the head of the page carries the label, not both; in the header case
    // head stays empty and the page begins with the script text.
    if (!inMeta)
        contentType += "; charset=" + label;
    else if (label.isEmpty())
        head = "<meta http-equiv=Content-Type content=\"text/html; charset=UTF-7\">";
    else
        head = "<meta charset=\"" + label + "\">";
    // Nothing else declared: code page 932 decides, so the Shift_JIS text must come through too.
    QCOMPARE(DecodePage(head + script + kSjis, contentType), QString::fromLatin1(head + script) + kText);
}

// The labels of the Encoding Standard and no others: each one read as the encoding it names there
// (latin1 and ascii are windows-1252 in a browser), any other name as no declaration at all, so
// that the next rule decides: here the detection, which finds UTF-8.
void PageCharsetTest::labels_data() {
    QTest::addColumn<QByteArray>("label");
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("expected");

    struct Row {
        const char* label;
        QByteArray page;
        QString expected;
    };
    // One byte serves several rows: 80 is € in windows-1252 and in the Thai code page that tis-620
    // names, but the Cyrillic А in the Mac one.
    const QByteArray euro("\x80");
    // The pages have no byte-order mark, since a mark would win over the label under test. The two
    // unicode labels differ in byte order alone: 42 30 and 30 42 are both あ. For x-user-defined,
    // FF becomes F780 + FF - 80 = F7FF. The last row puts spaces and a tab inside the quotes,
    // which must not count as part of the label.
    const Row read[] = {
        {"latin1", euro, QStringLiteral(u"€")},
        {"ISO-8859-1", euro, QStringLiteral(u"€")},
        {"us-ascii", euro, QStringLiteral(u"€")},
        {"tis-620", euro, QStringLiteral(u"€")},
        {"ms932", kSjis, kText},
        {"x-sjis", kSjis, kText},
        {"csShiftJIS", kSjis, kText},
        {"cseucpkdfmtjapanese", kEuc, kEucText},
        {"csISO2022JP", QByteArray("\x1B$B$+$J\x1B(B"), QStringLiteral(u"かな")},
        {"x-unicode20utf8", kUtf8, kText},
        {"unicodefeff", QByteArray("\x42\x30", 2), QStringLiteral(u"あ")},
        {"unicodeFFFE", QByteArray("\x30\x42", 2), QStringLiteral(u"あ")},
        {"gb2312", QByteArray("\xB0\xA1"), QStringLiteral(u"啊")},
        {"gb18030", QByteArray("\x81\x30\x81\x30"), QStringLiteral(u"\u0080")},
        {"ks_c_5601-1987", QByteArray("\xB0\xA1"), QStringLiteral(u"가")},
        {"big5-hkscs", QByteArray("\xA4\xA4"), QStringLiteral(u"中")},
        {"koi8-ru", QByteArray("\xA4"), QStringLiteral(u"є")},
        {"x-mac-ukrainian", euro, QStringLiteral(u"А")},
        {"logical", QByteArray("\xE0"), QStringLiteral(u"א")},
        {"sun_eu_greek", QByteArray("\xE1"), QStringLiteral(u"α")},
        {"x-user-defined", QByteArray("a\x80\xFF"), QStringLiteral(u"a\uF780\uF7FF")},
        {"\"  Shift_JIS\t\"", kSjis, kText},
    };
    for (const Row& row : read) QTest::addRow("%s is read", row.label) << QByteArray(row.label) << row.page << row.expected;

    // Markup in an encoding that hides it (HZ's "~{", EBCDIC's own ASCII), or bytes the label
    // would misread: with the label taken for none, the page reads as the UTF-8 it is.
    const QByteArray page = "~{;Q~}<p>" + kUtf8;
    // The ASCII in front must come through unchanged; an HZ reader would take ;Q between ~{ and ~}
    // as one two-byte character.
    const QString undeclared = "~{;Q~}<p>" + kText;
    // A label can count as none in two ways: the table has no reading for it, or DecodeWith finds
    // no platform converter for it. Either way DecodePage moves on to the next rule, so the result
    // is the same.
    for (const char* label : {"hz-gb-2312", "HZ", "iso-2022-kr", "csiso2022kr", "iso-2022-cn", "iso-2022-cn-ext",
                              "replacement", "ibm037", "cp037", "ebcdic-cp-us", "ibm-1047", "cp1026", "scsu",
                              "bocu-1", "utf-32", "utf-32le", "cesu-8", "utf-7", "cp932", "windows-932",
                              "x-ms-cp932", "eucjp", "euc-jp-ms", "iso-8859-16"})
        QTest::addRow("%s is none", label) << QByteArray(label) << page << undeclared;
}

void PageCharsetTest::labels() {
    QFETCH(QByteArray, label);
    QFETCH(QByteArray, page);
    QFETCH(QString, expected);
    // The label is joined to the header without quotes, so a row that wants them brings its own.
    QCOMPARE(DecodePage(page, "text/html; charset=" + label), expected);
}

// The three charsets against another converter (the platform's ICU) over every kana.
void PageCharsetTest::everyKanaSurvives_data() {
    QTest::addColumn<QByteArray>("charset");
    QTest::newRow("Shift_JIS") << QByteArray("Shift_JIS");
    QTest::newRow("EUC-JP") << QByteArray("EUC-JP");
    QTest::newRow("UTF-8") << QByteArray("UTF-8");
}

void PageCharsetTest::everyKanaSurvives() {
    QFETCH(QByteArray, charset);
    // The encoder comes from Qt by name, and whether Shift_JIS and EUC-JP exist depends on how Qt
    // was built; the check below fails the test where they do not.
    QStringEncoder encoder(charset.constData());
    QVERIFY(encoder.isValid());
    const QString kana = EveryKana();
    const QByteArray bytes = encoder.encode(kana);
    // encode() does its work when the result is turned into a QByteArray, so the error state means
    // something only after bytes is built. Checking it here keeps a character the encoder could
    // not write from looking like a decoding fault.
    QVERIFY(!encoder.hasError());
    // The half-width kana must come back half-width: decoding may not fold them into the
    // full-width forms.
    QCOMPARE(DecodePage(bytes, "text/html; charset=" + charset), kana);
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file is included after
// it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(PageCharsetTest)
#include "page_charset_test.moc"
