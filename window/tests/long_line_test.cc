// A text of one long line through the pane over the real web engine: the view's copy, in
// pieces, wraps into the same lines, in the same places, as the page read whole, copies as
// the same text, and a line of sixteen million characters loads without the renderer ending.
#include <QFile>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include "engine/quiet_window.h"
#include "engine/result_page.h"
#include "window/testing/test_main.h"
#include "window/tests/pane_testing.h"
#include "window/tests/window_fixture.h"
#include "window/web_pane.h"

using namespace sorina;
using namespace sorina::window;
using namespace sorina::window::testing;

namespace {

// The result page the window writes for `text` in both cells.
QByteArray ResultPage(const QString& text) {
    const std::u16string u = text.toStdU16String();
    QTemporaryDir folder;
    QuietWindow window(u, QFile::encodeName(folder.path()).toStdString());
    WriteResultPage(window, u, kDirectionJtoA, u"0時間0分1", 5);
    QFile page(QString::fromStdString(ResultPagePath(window)));
    return page.open(QIODevice::ReadOnly) ? page.readAll() : QByteArray();
}

// A pane of its own in a window, and a folder for its pages.
struct PaneUnderTest {
    PaneUnderTest() : pane(&host), loaded(pane.View(), &QWebEngineView::loadFinished) {
        host.resize(640, 480);
        pane.View()->resize(640, 480);
        host.show();
        QObject::connect(pane.View()->page(), &QWebEnginePage::renderProcessTerminated, [this] { ended = true; });
    }
    // Writes the page, has the pane show it as the window does, and waits for it.
    bool Show(const QByteArray& html, const QString& name, int timeoutMs = 30000) {
        const QString path = folder.filePath(name);
        if (!WriteBytes(path, html)) return false;
        loaded.clear();
        pane.Navigate(path);
        return WaitForLoad(loaded, timeoutMs) && View()->url() == LocalPageUrl(path);
    }
    QWebEngineView* View() const { return pane.View(); }

    QWidget host;
    WebPane pane;
    QSignalSpy loaded;
    QTemporaryDir folder;
    bool ended = false;
};

// A line of about `chars` characters made of `piece` again and again.
QString Line(const QString& piece, int chars) { return piece.repeated(chars / static_cast<int>(piece.size()) + 1); }

}  // namespace

class LongLineTest : public QObject {
    Q_OBJECT
private slots:
    void longLinesWrapAsWhole_data();
    void longLinesWrapAsWhole();
    void sixteenMillionCharacterLineLoads();
};

void LongLineTest::longLinesWrapAsWhole_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("kana, kanji and closing marks")
        << Line(QStringLiteral("日本語の文は、「かぎ括弧」で終わる。ソリナ語の訳も、ここに（括弧の中に）ある。"), 40000);
    QTest::newRow("words, an address and a long word")
        << Line(QStringLiteral("sorina-tr --to-sorina in.txt で訳す。https://lines.example/") + QString(70, u'x') +
                    QStringLiteral(" の後 "),
                40000);
    QTest::newRow("stray tags and a \"<\" read as text")
        << Line(QStringLiteral("詳しくは <file> を、a < b では <host name> を見よ。"), 40000);
    QTest::newRow("references, surrogate pairs, combining and half-width marks")
        << Line(QStringLiteral("か\u3099き\u3099 😀 e\u0301 ｶﾞｷﾞﾊﾟ &amp; AT&T x&#12354;y "), 40000);
    QTest::newRow("one long line among short ones")
        << QStringLiteral("短い行\r\n") + Line(QStringLiteral("長い行の文、"), 40000) +
               QStringLiteral("\r\n次の行\r\n").repeated(200) + QStringLiteral("last line");
}

// Laid out whole, the engine's own reading of the file: a cell with markup before its text
// is handed to the view as written (an empty <i> changes nothing that shows). The same page
// without it comes in pieces, which must make the same lines: every line box of the cells'
// text, as its text nodes' boxes joined line by line, in the same place and as wide.
void LongLineTest::longLinesWrapAsWhole() {
    QFETCH(QString, text);
    PaneUnderTest t;
    const QString lines = QStringLiteral(
        "(function(){for(var d of document.querySelectorAll('td div'))"
        "if(d.style.contentVisibility)d.style.contentVisibility='visible';"
        "var out=[];for(var td of document.querySelectorAll('td')){"
        "var w=document.createTreeWalker(td,NodeFilter.SHOW_TEXT),n,r=document.createRange(),line=null;"
        "while((n=w.nextNode())){if(!n.data.length)continue;r.selectNodeContents(n);"
        "for(var b of r.getClientRects()){if(b.width===0)continue;"
        "var top=(b.top+window.scrollY).toFixed(1);"
        "if(line&&line.top===top){line.left=Math.min(line.left,b.left);line.right=Math.max(line.right,b.right);}"
        "else{line={top:top,left:b.left,right:b.right};out.push(line);}}}}"
        "return out.length+' '+out.map(function(l){return l.top+':'+l.left.toFixed(1)+'-'+l.right.toFixed(1);})"
        ".join(' ');})()");
    const QString longestText = QStringLiteral(
        "(function(){var w=document.createTreeWalker(document.body,NodeFilter.SHOW_TEXT),n,most=0;"
        "while((n=w.nextNode()))most=Math.max(most,n.data.length);return String(most);})()");
    const QString cellText = QStringLiteral(
        "Array.prototype.map.call(document.querySelectorAll('td'),function(td){return td.textContent;}).join('|')");

    QVERIFY(t.Show(ResultPage(QStringLiteral("<i></i>") + text), QStringLiteral("whole.html")));
    const QString wholeLines = Evaluate(t.View(), lines);
    const QString wholeSelected = AllSelected(t.View());
    const QString wholeText = Evaluate(t.View(), cellText);
    QVERIFY2(wholeLines.section(u' ', 0, 0).toInt() > 500, qPrintable(wholeLines.left(200)));
    QVERIFY2(wholeSelected.size() > 40000, qPrintable(QString::number(wholeSelected.size())));

    QVERIFY(t.Show(ResultPage(text), QStringLiteral("temp.html")));
    // In pieces, not as one text of the page.
    QVERIFY2(Evaluate(t.View(), longestText).toInt() < 5000, qPrintable(Evaluate(t.View(), longestText)));
    QCOMPARE(Evaluate(t.View(), cellText), wholeText);
    QCOMPARE(AllSelected(t.View()), wholeSelected);
    const QString cutLines = Evaluate(t.View(), lines);
    if (cutLines != wholeLines) {
        const QStringList a = wholeLines.split(u' '), b = cutLines.split(u' ');
        int i = 0;
        while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
        QFAIL(qPrintable(QStringLiteral("lines differ from box %1: whole %2, in pieces %3")
                             .arg(i)
                             .arg(a.mid(i, 3).join(u' '), b.mid(i, 3).join(u' '))));
    }
    QVERIFY(!t.ended);
}

// Sixteen million characters of one line in each cell, 32 million on the page: it loads, the
// renderer stays, and the page's end shows when scrolled to. A deadline against a hang only.
void LongLineTest::sixteenMillionCharacterLineLoads() {
    PaneUnderTest t;
    constexpr int kChars = 16'000'000;
    const QString piece = QStringLiteral("日本語の文は、「かぎ括弧」で終わる。sorina-tr で訳す <file> の後 ");
    QVERIFY(t.Show(ResultPage(Line(piece, kChars)), QStringLiteral("temp.html"), 240000));
    const QString end = Evaluate(t.View(),
                                 QStringLiteral("(function(){window.scrollTo(0,document.documentElement.scrollHeight);"
                                                "var a=document.querySelectorAll('a'),r=a[a.length-1].getBoundingClientRect();"
                                                "return [document.querySelectorAll('td')[1].textContent.length,"
                                                "r.height>0&&r.top>=0&&r.bottom<=window.innerHeight].join(' ');})()"),
                                 120000);
    const qsizetype length = Line(piece, kChars).remove(QStringLiteral("<file>")).size();
    QCOMPARE(end, QStringLiteral("%1 true").arg(length));
    QVERIFY(!t.ended);
}

SORINA_WINDOW_TEST_MAIN(LongLineTest)
#include "long_line_test.moc"
