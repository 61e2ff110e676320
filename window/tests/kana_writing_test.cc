// The kana-to-kanji mode in the window: its menu entry, the written result with ruby on the
// page and without readings in the report and the clipboard, the progress title, the cancel
// by Esc or by closing, and the box where the converter cannot be had. A scripted converter
// stands in for Mozc; one test runs Mozc itself where it can run.
#include <unistd.h>

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "engine/kana.h"
#include "engine/text/cp932.h"
#include "engine/text/utf.h"
#include "window/report.h"
#include "window/testing/test_main.h"
#include "window/tests/window_fixture.h"

using namespace sorina;
using namespace sorina::window;
using namespace sorina::window::testing;

namespace {

// Maps each kana through MapCharJtoA, so that the AtoJ commands turn the text back into the kana
// the test was given. Every test builds its source this way and states what it expects in plain
// Japanese.
QString Cipher(const QString& kana) {
    QString out;
    for (QChar c : kana) out += QChar(MapCharJtoA(c.unicode()));
    return out;
}

// The result page and the report are searched as bytes, so expected text has to be encoded the way
// they are written. One character without a code empties the whole result, so expected pieces must
// stay within code page 932.
QByteArray Cp932(const QString& text) {
    std::string bytes;
    for (char16_t c : ToU16(text)) {
        const std::optional<std::uint16_t> code = text::Cp932Encode(c);
        if (!code) return {};
        // Two-byte codes go out lead byte first: 0x8ABF becomes 8A, then BF. Codes up to 0xFF give
        // one byte.
        if (*code > 0xFF) bytes += static_cast<char>(*code >> 8);
        bytes += static_cast<char>(*code & 0xFF);
    }
    return QByteArray::fromStdString(bytes);
}

// Converts by a word list, longest word first; kana it does not know are words of one
// character written as they are. Digits the numeral pass put in come back as they were.
class ScriptedConverter final : public writing::Converter {
public:
    explicit ScriptedConverter(std::chrono::milliseconds delay = {}) : delay_(delay) {}
    // Takes the longest listed word at each position. "せいふは" is tried at 12 bytes, then 11, 10 and
    // 9, where せいふ matches and gives 政府 with its reading; は matches nothing and becomes a word of
    // its own.
    std::vector<writing::Word> Convert(std::string_view run) override {
        calls++;
        // The delay is spent once per call, whatever the length of the run, so the number of calls
        // sets the least time a translation takes. The title and cancel tests count on that.
        if (delay_.count() > 0) std::this_thread::sleep_for(delay_);
        static const std::map<std::string, std::string> words = {
            {"せいふ", "政府"}, {"きのう", "昨日"}, {"あめ", "雨"}, {"ふった", "降った"}, {"にん", "人"}};
        std::vector<writing::Word> out;
        for (std::size_t i = 0; i < run.size();) {
            bool found = false;
            // The length is in bytes. A prefix that stops inside a character equals no key, since
            // the keys are whole UTF-8 characters, so stepping down by single bytes cannot split
            // one.
            for (std::size_t len = run.size() - i; len > 0 && !found; --len) {
                const auto w = words.find(std::string(run.substr(i, len)));
                if (w == words.end()) continue;
                out.push_back({w->second, w->first});
                i += len;
                found = true;
            }
            if (found) continue;
            // Kana take three bytes in UTF-8 and digits take one. The step relies on runs holding
            // only such characters, which keeps i at the start of a character.
            const std::size_t len = static_cast<unsigned char>(run[i]) < 0x80 ? 1 : 3;
            // The written form and the reading are the same here, so there is nothing for ruby to
            // add over this word.
            out.push_back({std::string(run.substr(i, len)), std::string(run.substr(i, len))});
            i += len;
        }
        return out;
    }
    // Atomic, so that the test can read the count whichever thread the conversion runs on.
    std::atomic<int> calls{0};

private:
    std::chrono::milliseconds delay_;
};

// The window with the scripted converter as its starter; the converter stays the test's.
struct WritingWindow : WindowUnderTest {
    explicit WritingWindow(std::chrono::milliseconds delay = {}) : converter(std::make_shared<ScriptedConverter>(delay)) {
        // The starter holds this fixture's address, so the fixture must stay where it was built.
        // It runs when the window asks for a converter, not here, and starts counts those
        // requests.
        window->SetConverterStarter([this] {
            starts++;
            // The window wants sole ownership of a converter, while the test goes on reading its
            // call count. This wrapper is what the window owns; the shared pointer inside keeps
            // the scripted converter alive even after the fixture's own members are destroyed,
            // which happens before the base class lets the window go.
            struct Borrowed final : writing::Converter {
                std::shared_ptr<ScriptedConverter> c;
                std::vector<writing::Word> Convert(std::string_view run) override { return c->Convert(run); }
            };
            auto b = std::make_unique<Borrowed>();
            b->c = converter;
            return std::unique_ptr<writing::Converter>(std::move(b));
        });
    }
    void TurnOn() const { Child<QAction>("mnuHonyakuWrite")->setChecked(true); }
    std::shared_ptr<ScriptedConverter> converter;
    std::atomic<int> starts{0};
};

const QString kProgressPrefix = FromU16(kProgressTitlePrefix);

}  // namespace

// Each test puts ciphered kana in the window, triggers a menu command and looks at three places:
// strResult for the text, the result page's bytes for the ruby, and the platform's journal for
// boxes and the clipboard.
class KanaWritingTest : public QObject {
    Q_OBJECT
private slots:
    void entryIsOffAtStart();
    void offLeavesTheKanaAndNeverStarts();
    // Qt Test calls the function ending in _data first, then runs the test of the same name once
    // for each row.
    void writesKanaAsJapanese_data();
    void writesKanaAsJapanese();
    void reportAndClipboardHaveNoReadings();
    void titleShowsTheShareConverted();
    void escOrCloseCancels_data();
    void escOrCloseCancels();
    void noConverterGivesTheKanaAndSaysWhy();
    void realMozcWritesAsJapanese();
};

void KanaWritingTest::entryIsOffAtStart() {
    WindowUnderTest t;
    QAction* write = t.Child<QAction>("mnuHonyakuWrite");
    QVERIFY(write);
    QVERIFY(t.Child<QMenu>("mnuHonyaku")->actions().contains(write));
    QCOMPARE(write->text(), QStringLiteral("かなを漢字に変えて翻訳する(&W)"));
    QVERIFY(write->isCheckable());
    QVERIFY(!write->isChecked());
}

// With the entry off the command is the plain one: the page is the one a window with no
// converter at all writes, and nothing is started.
void KanaWritingTest::offLeavesTheKanaAndNeverStarts() {
    // Both words are in the scripted converter's list, so a conversion made by mistake would
    // change the result.
    const QString source = Cipher(QStringLiteral("せいふは\r\nきのう"));
    QByteArray plainPage;
    {
        WindowUnderTest plain;
        plain.window->SetSourceText(source);
        plain.Trigger("mnuHonyakuAtoJ");
        // Read before the block ends, while the window and its page are still there; only the
        // bytes are kept for the comparison.
        plainPage = ReadBytes(plain.window->ResultPagePath());
    }
    WritingWindow t;
    t.window->SetSourceText(source);
    t.Trigger("mnuHonyakuAtoJ");
    QCOMPARE(FromU16(strResult), QStringLiteral("せいふは\r\nきのう"));
    QCOMPARE(ReadBytes(t.window->ResultPagePath()), plainPage);
    QCOMPARE(t.starts.load(), 0);
}

// The entry column is the object name of the menu command, kana is the text before ciphering,
// written is the whole expected result, and inPage holds pieces the page must contain.
void KanaWritingTest::writesKanaAsJapanese_data() {
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("kana");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QStringList>("inPage");
    // The converter returns 降った with the reading ふった as a single word. The shared ending った has to
    // be left outside, so that only 降 carries ruby, with ふ over it.
    QTest::newRow("typed, okurigana outside the ruby")
        << QByteArray("mnuHonyakuAtoJ") << QStringLiteral("せいふはきのうあめがふった。")
        << QStringLiteral("政府は昨日雨が降った。")
        << QStringList{QStringLiteral("<ruby>政府<rt>せいふ</rt></ruby>は"),
                       QStringLiteral("<ruby>昨日<rt>きのう</rt></ruby>"),
                       QStringLiteral("<ruby>降<rt>ふ</rt></ruby>った")};
    QTest::newRow("lines and other characters kept")
        << QByteArray("mnuHonyakuAtoJ") << QStringLiteral("ABC せいふ\r\n\r\n12、あめ")
        << QStringLiteral("ABC 政府\r\n\r\n12、雨")
        << QStringList{QStringLiteral("ABC <ruby>政府<rt>せいふ</rt></ruby><br>"),
                       QStringLiteral("12、<ruby>雨<rt>あめ</rt></ruby>")};
    // さんぜん becomes 3000 before the converter runs, which then returns the digits one by one and 人
    // for にん. The page must still join them under one ruby with the reading as typed, さんぜんにん.
    QTest::newRow("numbers through the numeral pass")
        << QByteArray("mnuHonyakuAtoJ") << QStringLiteral("さんぜんにんが")
        << QStringLiteral("3000人が") << QStringList{QStringLiteral("<ruby>3000人<rt>さんぜんにん</rt></ruby>が")};
    // The file has no line end, yet the expected result has one: the file command adds it.
    QTest::newRow("file command") << QByteArray("mnuFileAtoJ") << QStringLiteral("きのう")
                                  << QStringLiteral("昨日\r\n") << QStringList{QStringLiteral("<ruby>昨日<rt>きのう</rt></ruby>")};
}

void KanaWritingTest::writesKanaAsJapanese() {
    QFETCH(QByteArray, entry);
    QFETCH(QString, kana);
    QFETCH(QString, written);
    QFETCH(QStringList, inPage);
    WritingWindow t;
    t.TurnOn();
    if (entry == "mnuFileAtoJ") {
        const QString file = t.Path(QStringLiteral("in.txt"));
        QVERIFY(WriteBytes(file, Cipher(kana).toUtf8()));
        // The answer has to be queued before the command is triggered, since the dialog is asked
        // for during the command.
        t.platform.fileDialogs.answers = {file};
    } else {
        t.window->SetSourceText(Cipher(kana));
    }
    t.platform.journal.clear();
    t.Trigger(entry.constData());
    QCOMPARE(FromU16(strResult), written);
    QVERIFY(t.window->Translated());
    QCOMPARE(t.platform.Entries(QStringLiteral("box")), QStringList());
    const QByteArray page = ReadBytes(t.window->ResultPagePath());
    for (const QString& piece : inPage) QVERIFY2(page.contains(Cp932(piece)), qPrintable(piece));
    // One start serves the whole command, even where the text has several lines or phrases to
    // convert.
    QCOMPARE(t.starts.load(), 1);
}

void KanaWritingTest::reportAndClipboardHaveNoReadings() {
    WritingWindow t;
    t.TurnOn();
    t.window->SetSourceText(Cipher(QStringLiteral("せいふはきのう")));
    t.Trigger("mnuHonyakuAtoJ");
    t.platform.journal.clear();
    t.Trigger("mnuPrintCopy");
    QCOMPARE(t.platform.Entries(QStringLiteral("clipboard")), QStringList{QStringLiteral("clipboard:政府は昨日")});
    const QString file = t.Path(QStringLiteral("report.txt"));
    t.platform.fileDialogs.answers = {file};
    t.Trigger("mnuPrintTEXT");
    const QByteArray report = ReadBytes(file);
    QVERIFY(report.contains(Cp932(QStringLiteral("政府は昨日"))));
    QVERIFY(!report.contains("ruby"));
    // Looking for the tag alone would miss a reading written as bare text, so the reading itself
    // is looked for too.
    QVERIFY(!report.contains(Cp932(QStringLiteral("きのう"))));
}

// The titles the run shows go up with the runs converted, end at 100 %, and the plain title
// comes back.
void KanaWritingTest::titleShowsTheShareConverted() {
    // Twenty sentences at 15 ms a call stretch the run enough for several progress titles to
    // appear.
    WritingWindow t(std::chrono::milliseconds(15));
    t.TurnOn();
    QString kana;
    for (int i = 0; i < 20; ++i) kana += QStringLiteral("きのう。");
    t.window->SetSourceText(Cipher(kana));
    QStringList titles;
    connect(t.window.get(), &QWidget::windowTitleChanged, this, [&titles](const QString& s) { titles << s; });
    t.Trigger("mnuHonyakuAtoJ");
    QCOMPARE(titles.last(), FromU16(kPlainTitle));
    // The closing plain title is taken off, so that every title left must be a progress title.
    titles.removeLast();
    QVERIFY(titles.size() >= 3);
    // Starts below zero so that a first title of 0 % passes.
    int last = -1;
    for (const QString& title : titles) {
        QVERIFY2(title.startsWith(kProgressPrefix) && title.endsWith(u'%'), qPrintable(title));
        // Cuts the prefix from the front and the percent sign from the end: the prefix followed by
        // "45%" gives 45.
        const int percent = title.mid(kProgressPrefix.size()).chopped(1).toInt();
        QVERIFY2(percent >= last, qPrintable(titles.join(u' ')));
        last = percent;
    }
    QCOMPARE(last, 100);
    // A first title under 50 shows that progress is reported from early in the run, not just near
    // its end.
    QVERIFY(titles.first().mid(kProgressPrefix.size()).chopped(1).toInt() < 50);
}

void KanaWritingTest::escOrCloseCancels_data() {
    QTest::addColumn<bool>("close");
    QTest::newRow("Esc") << false;
    QTest::newRow("close") << true;
}

// A long conversion cancelled halfway gives the kana result; a close does not close the
// window then, and closing it again does.
void KanaWritingTest::escOrCloseCancels() {
    QFETCH(bool, close);
    // At 20 ms a call, 200 calls would take at least four seconds. The cancel comes after 100 ms,
    // when about five can have been made; the limit of 150 below leaves room for a slow machine.
    WritingWindow t(std::chrono::milliseconds(20));
    t.TurnOn();
    QString kana;
    for (int i = 0; i < 200; ++i) kana += QStringLiteral("きのう。");
    t.window->SetSourceText(Cipher(kana));
    bool ended = false;
    connect(t.window.get(), &frmMain::ended, this, [&ended] { ended = true; });
    // Set before the command, because Trigger comes back only when the run is over. The timer
    // fires from the events handled while the conversion is under way.
    QTimer::singleShot(100, t.window.get(), [&t, close] {
        // Esc goes to the widget that has the focus, as a real key press would, or to the window
        // itself when none has it.
        if (close) t.window->close();
        else QTest::keyClick(t.window->focusWidget() ? t.window->focusWidget() : t.window.get(), Qt::Key_Escape);
    });
    t.Trigger("mnuHonyakuAtoJ");
    // The kana comes back whole: sentences already converted before the cancel are not mixed into
    // the result.
    QCOMPARE(FromU16(strResult), kana);
    QVERIFY2(t.converter->calls < 150, qPrintable(QString::number(t.converter->calls.load())));
    QVERIFY(!ended);
    QVERIFY(t.window->isVisible());
    QVERIFY(t.Child<QMenu>("mnuHonyaku")->isEnabled());
    QVERIFY(!ReadBytes(t.window->ResultPagePath()).contains("ruby"));
    // The next run has the converter again, once the cancelled one has let it go.
    t.window->SetSourceText(Cipher(QStringLiteral("あめ")));
    t.Trigger("mnuHonyakuAtoJ");
    QCOMPARE(FromU16(strResult), QStringLiteral("雨"));
    // Still one start over both runs: a cancel gives up the conversion but keeps the converter for
    // the next command.
    QCOMPARE(t.starts.load(), 1);
    t.window->close();
    QVERIFY(ended);
}

void KanaWritingTest::noConverterGivesTheKanaAndSaysWhy() {
    WindowUnderTest t;
    int starts = 0;
    // Failure is reported by throwing WritingError. Its message must reach the user word for word,
    // as the second line of the box checked below.
    t.window->SetConverterStarter([&starts]() -> std::unique_ptr<writing::Converter> {
        starts++;
        throw writing::WritingError("mozc_emacs_helper is not installed: install the Debian packages");
    });
    t.Child<QAction>("mnuHonyakuWrite")->setChecked(true);
    t.window->SetSourceText(Cipher(QStringLiteral("きのう")));
    t.platform.journal.clear();
    t.Trigger("mnuHonyakuAtoJ");
    QCOMPARE(FromU16(strResult), QStringLiteral("きのう"));
    QVERIFY(t.window->Translated());
    QCOMPARE(t.platform.Entries(QStringLiteral("box")),
             QStringList{QStringLiteral("box:48:ソリナ語←→日本語:かなを漢字に変えられないため、かなのまま翻訳しました。\n"
                                        "mozc_emacs_helper is not installed: install the Debian packages")});
    // After the page is shown.
    QCOMPARE(t.platform.journal.last(), t.platform.Entries(QStringLiteral("box")).last());
    QVERIFY(t.Child<QMenu>("mnuHonyaku")->isEnabled());
    // Each use tries again: the packages may have been installed meanwhile.
    t.Trigger("mnuHonyakuAtoJ");
    QCOMPARE(starts, 2);
}

// Mozc itself, where it is installed and the test is not root (tests/as_test_user.sh runs it
// as the test user).
void KanaWritingTest::realMozcWritesAsJapanese() {
    // Both programs are needed, the helper and the server. No starter is set in this test, so the
    // window uses its own.
    if (!QFileInfo(QStringLiteral("/usr/bin/mozc_emacs_helper")).isExecutable() ||
        !QFileInfo(QStringLiteral("/usr/lib/mozc/mozc_server")).isExecutable())
        QSKIP("Mozc is not installed (Debian packages mozc-server and emacs-mozc-bin)");
    if (geteuid() == 0) QSKIP("mozc_server refuses root: run through tests/as_test_user.sh");
    WindowUnderTest t;
    t.Child<QAction>("mnuHonyakuWrite")->setChecked(true);
    t.window->SetSourceText(Cipher(QStringLiteral("せいふはほせいよさんあんをていしゅつする。")));
    t.platform.journal.clear();
    t.Trigger("mnuHonyakuAtoJ");
    // Checked before the result: if Mozc failed, the box holds the reason, which says more than a
    // result left in kana.
    QCOMPARE(t.platform.Entries(QStringLiteral("box")), QStringList());
    QCOMPARE(FromU16(strResult), QStringLiteral("政府は補正予算案を提出する。"));
    QVERIFY(ReadBytes(t.window->ResultPagePath()).contains(Cp932(QStringLiteral("<ruby>政府<rt>せいふ</rt></ruby>は"))));
}

SORINA_WINDOW_TEST_MAIN(KanaWritingTest)
#include "kana_writing_test.moc"
