// The kanji reading mode in the window: its menu entry, the commands it applies to, and the
// message that counts the kanji left unread.
#include <QAction>
#include <QMenu>

#include "engine/kana.h"
#include "engine/reading/kanji_reader.h"
#include "window/testing/test_main.h"
#include "window/tests/window_fixture.h"

using namespace sorina;
using namespace sorina::window;
using namespace sorina::window::testing;

namespace {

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
    void offKeepsKanjiAndLeavesMecabUnloaded();
    void onReadsKanji_data();
    void onReadsKanji();
    void fileCommandReadsKanjiToo();
};

void KanjiModeTest::entryEndsTheMenuAndStartsOff() {
    WindowUnderTest t;
    const QList<QAction*> actions = t.Child<QMenu>("mnuHonyaku")->actions();
    QAction* kanji = actions.last();
    QCOMPARE(kanji->objectName(), QStringLiteral("mnuHonyakuKanji"));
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
    QTest::newRow("unread kanji told")
        << QByteArray("mnuHonyakuJtoA") << QStringLiteral("𠮷と犇")
        << QStringLiteral("𠮷") + Cipher(QStringLiteral("と")) + QStringLiteral("犇")
        << QStringList{QStringLiteral("box:48:ソリナ語←→日本語:読みのわからない漢字が 2 個あり、そのまま残しました。")};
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
    QCOMPARE(t.window->SourceText(), QStringLiteral("漢字\r\n"));
}

SORINA_WINDOW_TEST_MAIN(KanjiModeTest)
#include "kanji_mode_test.moc"
