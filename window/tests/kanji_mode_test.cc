// The kanji reading mode in the window: its menu entry, the commands it applies to, and the
// message that counts the kanji left unread.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSettings>
#include <optional>

#include "engine/kana.h"
#include "engine/reading/kanji_reader.h"
#include "window/testing/test_main.h"
#include "window/tests/window_fixture.h"

using namespace sorina;
using namespace sorina::window;
using namespace sorina::window::testing;

namespace {

// A second dictionary in UTF-8: the installed one's files linked into a folder of its own.
QString LinkedDictionary(const QString& folder) {
    // Gives an empty string when no dictionary is installed or a link cannot be made; the callers
    // skip their test then.
    const QString from = QFile::decodeName(QByteArray::fromStdString(reading::Dictionary::Folder()));
    if (from.isEmpty()) return {};
    QDir().mkpath(folder);
    // Each link points at the real file, even where the installed entry is itself a link, and
    // keeps the entry's name. QFile::link does not replace an existing file, so the folder must be
    // a fresh one.
    for (const QString& name : QDir(from).entryList(QDir::Files))
        if (!QFile::link(QFileInfo(QDir(from).filePath(name)).canonicalFilePath(), folder + u'/' + name)) return {};
    return folder;
}

// Used here for expected results: the kana reading of a text, put through the same mapping as the
// JtoA command.
QString Cipher(const QString& kana) {
    QString out;
    for (QChar c : kana) out += QChar(MapCharJtoA(c.unicode()));
    return out;
}

}  // namespace

class KanjiModeTest : public QObject {
    Q_OBJECT
private slots:
    void entryEndsTheMenuAndStartsOff();
    // Must stay ahead of the tests that turn the mode on. Qt Test runs the slots in the order they
    // are declared, and a dictionary once loaded would make the check for an unloaded one fail.
    void offKeepsKanjiAndLeavesMecabUnloaded();
    void onReadsKanji_data();
    void onReadsKanji();
    void fileCommandReadsKanjiToo();
    // Not a test: Qt Test calls it before every test function and again before every data row.
    void init();
    void chosenDictionaryIsCheckedAndKept_data();
    void chosenDictionaryIsCheckedAndKept();
    void chosenDictionaryReplacesTheLoadedOne();

private:
    std::optional<QTemporaryDir> settings_;
};

// Each test with settings of its own, never the user's.
void KanjiModeTest::init() {
    // Replacing the value destroys the previous folder and its contents, so a dictionary kept by
    // one row is not found by the next.
    settings_.emplace();
    // Affects only settings objects created afterwards, so it has to be done before a test builds
    // its window.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_->path());
}

void KanjiModeTest::entryEndsTheMenuAndStartsOff() {
    WindowUnderTest t;
    const QList<QAction*> actions = t.Child<QMenu>("mnuHonyaku")->actions();
    // Guards the index below, which counts back from the end of the list.
    QVERIFY(actions.size() >= 2);
    QAction* kanji = actions[actions.size() - 2];
    QCOMPARE(kanji->objectName(), QStringLiteral("mnuHonyakuKanji"));
    QCOMPARE(actions.last()->objectName(), QStringLiteral("mnuHonyakuDictionary"));
    QCOMPARE(actions.last()->text(), QStringLiteral("漢字の読みの辞書を選ぶ(&D)..."));
    QCOMPARE(kanji->text(), QStringLiteral("漢字も読みに変えて翻訳する(&K)"));
    QVERIFY(kanji->isCheckable());
    QVERIFY(!kanji->isChecked());
}

// Runs before any test turns the mode on: this process has not loaded MeCab.
void KanjiModeTest::offKeepsKanjiAndLeavesMecabUnloaded() {
    WindowUnderTest t;
    t.window->SetSourceText(QStringLiteral("今日は"));
    t.Trigger("mnuHonyakuJtoA");
    QCOMPARE(FromU16(strResult), QStringLiteral("今日マ"));
    QVERIFY(!reading::Dictionary::Loaded());
}

void KanjiModeTest::onReadsKanji_data() {
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("to Sorina") << QByteArray("mnuHonyakuJtoA") << QStringLiteral("今日は\r\n雨")
                               << Cipher(QStringLiteral("きょうは\r\nあめ")) << QStringList();
    // 𠮷 takes two UTF-16 units but counts as one kanji, so together with 犇 the box says 2, not 3.
    // Both stay as they are, and only the と between them is changed.
    QTest::newRow("unread kanji told")
        << QByteArray("mnuHonyakuJtoA") << QStringLiteral("𠮷と犇")
        << QStringLiteral("𠮷") + Cipher(QStringLiteral("と")) + QStringLiteral("犇")
        << QStringList{QStringLiteral("box:48:ソリナ語←→日本語:読みのわからない漢字が 2 個あり、そのまま残しました。")};
    // The mode is on here as well, but it has no effect in this direction: 今日 stays, ワ becomes あ,
    // and no box tells of unread kanji.
    QTest::newRow("to Japanese unchanged")
        << QByteArray("mnuHonyakuAtoJ") << QStringLiteral("今日ワ") << QStringLiteral("今日あ") << QStringList();
}

void KanjiModeTest::onReadsKanji() {
    QFETCH(QByteArray, entry);
    QFETCH(QString, text);
    QFETCH(QString, result);
    QFETCH(QStringList, boxes);
    WindowUnderTest t;
    t.Child<QAction>("mnuHonyakuKanji")->setChecked(true);
    t.window->SetSourceText(text);
    t.platform.journal.clear();
    t.Trigger(entry.constData());
    QCOMPARE(FromU16(strResult), result);
    QCOMPARE(t.platform.Entries(QStringLiteral("box")), boxes);
    // The box comes after the page is shown.
    if (!boxes.isEmpty()) QCOMPARE(t.platform.journal.last(), boxes.last());
    QVERIFY(t.window->Translated());
    // The page shows the source as typed.
    QVERIFY(ReadBytes(t.window->ResultPagePath()).contains("\x8d\xa1\x93\xfa") ==
            text.startsWith(QStringLiteral("今日")));
}

void KanjiModeTest::fileCommandReadsKanjiToo() {
    WindowUnderTest t;
    t.Child<QAction>("mnuHonyakuKanji")->setChecked(true);
    const QString file = t.Path(QStringLiteral("in.txt"));
    QVERIFY(WriteBytes(file, "\x8a\xbf\x8e\x9a"));  // 漢字 in code page 932
    t.platform.fileDialogs.answers = {file};
    t.Trigger("mnuFileJtoA");
    QCOMPARE(FromU16(strResult), Cipher(QStringLiteral("かんじ\r\n")));
    // The source box shows the file's own text with its kanji, not the reading the result was made
    // from. Both gain a line end the file does not have.
    QCOMPARE(t.window->SourceText(), QStringLiteral("漢字\r\n"));
}

// What the entry does with the folder chosen, and what the next window's kanji mode loads.
void KanjiModeTest::chosenDictionaryIsCheckedAndKept_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("box");  // a part of the box's text, or empty for no box
    QTest::addColumn<bool>("kept");
    QTest::newRow("a dictionary in UTF-8") << "utf8" << QString() << true;
    QTest::newRow("a dictionary in EUC-JP") << "eucjp" << "is a dictionary in euc-jp, not UTF-8" << false;
    QTest::newRow("a folder without sys.dic") << "empty" << "sys.dic not found" << false;
    QTest::newRow("cancelled") << "cancel" << QString() << false;
}

void KanjiModeTest::chosenDictionaryIsCheckedAndKept() {
    QFETCH(QString, kind);
    QFETCH(QString, box);
    QFETCH(bool, kept);
    QTemporaryDir folders;
    // Left without a value for the "cancel" kind, which is how the dialog double is told that the
    // user chose nothing.
    std::optional<QString> answer;
    if (kind == QStringLiteral("utf8")) answer = LinkedDictionary(folders.filePath(QStringLiteral("辞書")));
    if (kind == QStringLiteral("eucjp")) answer = QStringLiteral("/var/lib/mecab/dic/ipadic");
    if (kind == QStringLiteral("empty")) answer = folders.path();
    if (kind == QStringLiteral("utf8") && answer->isEmpty()) QSKIP("no dictionary in UTF-8 installed");
    if (kind == QStringLiteral("eucjp") && !QFile::exists(*answer + QStringLiteral("/sys.dic")))
        QSKIP("mecab-ipadic (EUC-JP) not installed");
    {
        // The block closes the first window before the second is built, so the second can know the
        // folder only from the saved settings.
        WindowUnderTest t;
        t.platform.fileDialogs.answers = {answer};
        t.platform.journal.clear();
        t.Trigger("mnuHonyakuDictionary");
        QCOMPARE(t.platform.fileDialogs.requests.size(), std::size_t{1});
        QCOMPARE(t.platform.fileDialogs.requests[0].mode, FileDialogRequest::Mode::Folder);
        const QStringList boxes = t.platform.Entries(QStringLiteral("box"));
        if (box.isEmpty()) {
            QCOMPARE(boxes, QStringList());
        } else {
            QCOMPARE(boxes.size(), 1);
            QVERIFY2(boxes[0].contains(box), qPrintable(boxes[0]));
            // A refused folder is told with one box and one beep; a folder taken and a cancelled
            // dialog show no box.
            QCOMPARE(t.platform.Beeps(), 1);
        }
        QCOMPARE(t.window->DictionaryFolder(), kept ? *answer : QString());
    }
    // The next start.
    WindowUnderTest next;
    QCOMPARE(next.window->DictionaryFolder(), kept ? *answer : QString());
    // The mode must work after each outcome: with the chosen folder if it was kept, otherwise with
    // the installed dictionary, so a refused choice does not leave the window without readings.
    next.Child<QAction>("mnuHonyakuKanji")->setChecked(true);
    next.window->SetSourceText(QStringLiteral("漢字"));
    next.Trigger("mnuHonyakuJtoA");
    QCOMPARE(FromU16(strResult), Cipher(QStringLiteral("かんじ")));
    QCOMPARE(next.window->DictionaryInUse(),
             kept ? *answer : QFile::decodeName(QByteArray::fromStdString(reading::Dictionary::Folder())));
}

// A reader already loaded gives way to the chosen dictionary at the next run, in the same
// window.
void KanjiModeTest::chosenDictionaryReplacesTheLoadedOne() {
    // Declared before the window and so destroyed after it: the linked files last as long as the
    // window that reads them.
    QTemporaryDir folders;
    const QString chosen = LinkedDictionary(folders.filePath(QStringLiteral("other")));
    if (chosen.isEmpty()) QSKIP("no dictionary in UTF-8 installed");
    WindowUnderTest t;
    t.Child<QAction>("mnuHonyakuKanji")->setChecked(true);
    t.window->SetSourceText(QStringLiteral("雨"));
    t.Trigger("mnuHonyakuJtoA");
    // The first run loads the installed dictionary, so that there is a reader for the choice to
    // replace.
    QCOMPARE(t.window->DictionaryInUse(), QFile::decodeName(QByteArray::fromStdString(reading::Dictionary::Folder())));
    t.platform.fileDialogs.answers = {chosen};
    t.Trigger("mnuHonyakuDictionary");
    t.Trigger("mnuHonyakuJtoA");
    // The links lead to the same files, so the reading is the same with either dictionary. Only
    // the folder in use, checked next, shows that the reader was changed.
    QCOMPARE(FromU16(strResult), Cipher(QStringLiteral("あめ")));
    QCOMPARE(t.window->DictionaryInUse(), chosen);
}

SORINA_WINDOW_TEST_MAIN(KanjiModeTest)
#include "kanji_mode_test.moc"
