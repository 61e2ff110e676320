// The pane's copy of a result page against the page itself: the same file shown by the same
// engine with no rewrite and no script, compared as the text's line boxes, the table's
// geometry and pixels, on pages that stress wrapping, columns and stray tags; and a new page
// opens at its top.
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>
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

// The result page the window writes for a source and a result.
QByteArray ResultPage(const QString& source, const QString& result) {
    const std::u16string s = source.toStdU16String(), r = result.toStdU16String();
    QTemporaryDir folder;
    QuietWindow window(s, QFile::encodeName(folder.path()).toStdString());
    WriteResultPage(window, r, kDirectionJtoA, u"0時間0分1", 5);
    QFile page(QString::fromStdString(ResultPagePath(window)));
    return page.open(QIODevice::ReadOnly) ? page.readAll() : QByteArray();
}

// Serves any file of its scheme as it is, as the pane's own scheme does, with no copy.
class FileAsItIs final : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override {
        auto* file = new QFile(job->requestUrl().path(), job);
        if (!file->open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        job->reply("text/html;charset=Shift_JIS", file);
    }
};

// Lays out everything that would be laid out once scrolled to, then gives the boxes of the
// tables and cells that show and every line box of the text that shows: the boxes of its
// text nodes joined line by line, left and right, and how the line's first text node starts.
const QString kLayout = QStringLiteral(R"js((function () {
  for (var e of document.querySelectorAll('*'))
    if (getComputedStyle(e).contentVisibility === 'auto') e.style.contentVisibility = 'visible';
  var f = function (v) { return v.toFixed(2); };
  var out = [];
  for (var e of document.querySelectorAll('table,th,td')) {
    if (getComputedStyle(e).visibility !== 'visible') continue;
    var b = e.getBoundingClientRect();
    out.push(e.nodeName + ' ' + f(b.left) + ' ' + f(b.top + scrollY) + ' ' + f(b.width) + 'x' + f(b.height));
  }
  out.push('height ' + document.documentElement.scrollHeight);
  var w = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT), n, r = document.createRange(), line = null;
  while ((n = w.nextNode())) {
    if (!n.data.length || getComputedStyle(n.parentElement).visibility !== 'visible') continue;
    r.selectNodeContents(n);
    for (var b of r.getClientRects()) {
      if (b.width === 0) continue;
      var top = f(b.top + scrollY);
      if (line && line.top === top) { line.left = Math.min(line.left, b.left); line.right = Math.max(line.right, b.right); }
      else { line = {top: top, left: b.left, right: b.right, text: n.data.trim().substring(0, 8)}; out.push(line); }
    }
  }
  return out.map(function (l) { return typeof l === 'string' ? l : l.top + ' ' + f(l.left) + ' ' + f(l.right) + ' ' + l.text; })
      .join('\n');
})())js");

// Where two layouts part, with a few lines of each from there, or empty when they are the
// same: the same boxes and line boxes, a line's ends within a pixel (the first line of a
// block of lines can end half a pixel further, which shows nowhere: the pixels are
// compared as well).
QString Difference(const QString& page, const QString& pane) {
    const QStringList a = page.split(u'\n'), b = pane.split(u'\n');
    const auto same = [](const QString& x, const QString& y) {
        if (x == y) return true;
        const QStringList p = x.split(u' '), q = y.split(u' ');
        if (p.size() < 4 || p.size() != q.size() || p[0] != q[0] || p.mid(3) != q.mid(3)) return false;
        return qAbs(p[1].toDouble() - q[1].toDouble()) < 1 && qAbs(p[2].toDouble() - q[2].toDouble()) < 1;
    };
    qsizetype i = 0;
    while (i < a.size() && i < b.size() && same(a[i], b[i])) ++i;
    if (i == a.size() && i == b.size()) return {};
    return QStringLiteral("line %1 of %2/%3; page: %4; pane: %5")
        .arg(i)
        .arg(a.size())
        .arg(b.size())
        .arg(a.mid(i, 3).join(u" | "), b.mid(i, 3).join(u" | "));
}

// A view of its own showing `size` pixels.
struct Shown {
    Shown(QWebEngineView* v, QSize size) : view(v) {
        host.resize(size);
        view->setParent(&host);
        view->resize(size);
        host.show();
    }
    QWidget host;
    QWebEngineView* view;
};

// What the view shows at `y`, once drawn.
QImage ShownAt(QWebEngineView* view, int y) {
    Evaluate(view, QStringLiteral("window.scrollTo(0,%1);String(scrollY)").arg(y));
    QTest::qWait(400);
    return view->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QString Lines(const QString& pattern, int lines, int every = 0, const QString& odd = {}) {
    QString text;
    for (int i = 0; i < lines; ++i) {
        QString line = every && i % every == every / 2 ? odd : pattern;
        line.replace(QStringLiteral("%n"), QStringLiteral("%1").arg(i + 1, 4, 10, QLatin1Char('0')));
        text += line;
        if (i + 1 < lines) text += QStringLiteral("\r\n");
    }
    return text;
}

}  // namespace

class PaneCopyTest : public QObject {
    Q_OBJECT
private slots:
    void paneShowsWhatThePageIs_data();
    void paneShowsWhatThePageIs();
    void newPageOpensAtItsTop_data();
    void newPageOpensAtItsTop();
};

void PaneCopyTest::paneShowsWhatThePageIs_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("width");  // of the view
    const QString url = QStringLiteral("see https://lines.example/") + QString(90, u'x') + QStringLiteral(" there");
    QTest::newRow("a long URL among 1,500 plain lines")
        << Lines(QStringLiteral("%n plain line of the manual"), 1500, 1500, url)
        << Lines(QStringLiteral("%n ワミフ ソリナの行"), 1500) << 1024;
    QTest::newRow("short lines only, the columns as narrow as they are")
        << Lines(QStringLiteral("%n short"), 1500) << Lines(QStringLiteral("%n みじかい"), 1500) << 1024;
    QTest::newRow("break chances after / and - in long words")
        << Lines(QStringLiteral("%n /usr/share/doc/sorina-tr/examples/one-two-three-four-five-six-seven"), 1500, 97,
                 QStringLiteral("%n path/") + QString(60, u'p') + QStringLiteral("-") + QString(60, u'q') +
                     QStringLiteral("/") + QString(50, u'r'))
        << Lines(QStringLiteral("%n あいうえお-かきくけこ/さしすせそ"), 1500) << 800;
    QTest::newRow("mixed widths, wide lines wrap")
        << Lines(QStringLiteral("%n あいうえおかきくけこ mixed Latin ｶﾀｶﾅ and WWWWmmmm iiii llll"), 1500, 7,
                 QStringLiteral("%n ") + QStringLiteral("長い行の文、").repeated(40))
        << Lines(QStringLiteral("%n W"), 1500, 11, QStringLiteral("%n ") + QString(40, u'W') + QStringLiteral(" ") +
                                                      QString(80, u'i'))
        << 900;
    QTest::newRow("stray tags past the parser's nesting limit")
        << Lines(QStringLiteral("%n see <file> and <user1@example.org> よみかたの行"), 1500)
        << Lines(QStringLiteral("%n ソリナ語の行"), 1500) << 1024;
    QTest::newRow("stray tags at every depth, several a line")
        << Lines(QStringLiteral("%n <a1> <b-2> x <c.d e> y <https://www.gnu.org/software/id> z"), 800, 5,
                 QStringLiteral("%n no tag on this line"))
        << Lines(QStringLiteral("%n <p1><p2><p3><p4>"), 300) << 1024;
    QTest::newRow("unclosed tags running over line breaks")
        << Lines(QStringLiteral("%n <foo.zip や gunzip と <x a='1>2' b=\"<c>\"/> の行"), 1500, 3,
                 QStringLiteral("%n <unclosed line"))
        << Lines(QStringLiteral("%n plain"), 1500) << 1024;

    // Markup the page keeps, which the copy's blocks must build the same page around.
    QTest::newRow("known elements closed on their lines")
        << Lines(QStringLiteral("%n <b>太字</b> and <i>italic</i> <span>span</span> <code>code</code> &amp; &lt;x&gt; "
                                "<a href=\"https://a.example/\">a link</a>"),
                 1500)
        << Lines(QStringLiteral("%n ソリナ語の行"), 1500) << 1024;
    QString names;
    const QString kNames[] = {QStringLiteral("<b>"),    QStringLiteral("<p>"),   QStringLiteral("<slot>"),
                              QStringLiteral("<i>"),    QStringLiteral("<span>"), QStringLiteral("<div>"),
                              QStringLiteral("<em>")};
    for (int i = 0; i < 2000; ++i) {
        if (i > 0) names += QStringLiteral("\r\n");
        if (i % 40 == 39) names += kNames[i / 40 % 7];
        names += QStringLiteral("%1 マニュアルの行 a manual line").arg(i + 1, 4, 10, QLatin1Char('0'));
    }
    QTest::newRow("element names left open, as in manual pages")
        << names << Lines(QStringLiteral("%n ソリナ語の行"), 1500) << 1024;
    // One on every line: past line 900 or so the parser's depth, where it puts elements and
    // line breaks beside each other and the text into the element opened last.
    QString deep;
    for (int i = 0; i < 2500; ++i) {
        if (i > 0) deep += QStringLiteral("\r\n");
        deep += kNames[i % 7] +
                QStringLiteral("%1 マニュアルの行 a manual line, long enough to count").arg(i + 1, 4, 10, QLatin1Char('0'));
    }
    QTest::newRow("element names left open past the parser's nesting limit")
        << deep << Lines(QStringLiteral("%n ソリナ語の行"), 1500) << 1024;
    QString blocks;
    for (int i = 0; i < 1500; ++i) {
        if (i > 0) blocks += QStringLiteral("\r\n");
        const QString n = QStringLiteral("%1").arg(i + 1, 4, 10, QLatin1Char('0'));
        blocks += i % 9 == 4    ? QStringLiteral("<p>paragraph %1</p>").arg(n)
                  : i % 13 == 6 ? QStringLiteral("<ul><li>one %1<li>two</ul>").arg(n)
                  : i % 17 == 8 ? QStringLiteral("<table border=1><tr><td>a %1<td>b<br>\r\nc</table>").arg(n)
                  : i % 19 == 2 ? QStringLiteral("<pre>pre   %1\r\n  text</pre>").arg(n)
                  : i % 23 == 3 ? QStringLiteral("<h3>heading %1</h3><div>a div</div>").arg(n)
                                : QStringLiteral("%1 a line among blocks of the page's own").arg(n);
    }
    QTest::newRow("paragraphs, lists, tables and preformatted text")
        << blocks << Lines(QStringLiteral("%n ソリナ語の行"), 1500) << 1024;
    QString open = Lines(QStringLiteral("%n a line of a quotation, long enough to count"), 1500);
    open.replace(QStringLiteral("0100 "), QStringLiteral("<blockquote>0100 "));
    open.replace(QStringLiteral("0200 "), QStringLiteral("<b>0200 "));
    open.replace(QStringLiteral("0900 "), QStringLiteral("</blockquote>0900 "));
    open.replace(QStringLiteral("1200 "), QStringLiteral("</b>1200 "));
    QTest::newRow("elements open across many lines, misnested")
        << open << Lines(QStringLiteral("%n ソリナ語の行"), 1500) << 1024;
    QTest::newRow("end tags without start and tags left open")
        << Lines(QStringLiteral("%n a line of text with markup"), 1500, 7,
                 QStringLiteral("%n </b> </span> </div> </p> <span>open <i>open"))
        << Lines(QStringLiteral("%n ソリナ語の行"), 1500) << 1024;
    // Pages from Debian packages on this machine: valgrind's manual, and the start of
    // Node.js's, with a style sheet of its own, an svg and tables.
    QFile manual(QStringLiteral("/usr/share/doc/valgrind/html/mc-manual.html"));
    QTest::newRow("a real HTML file (valgrind's manual)")
        << (manual.open(QIODevice::ReadOnly) ? QString::fromUtf8(manual.readAll()) : QString())
        << Lines(QStringLiteral("%n ソリナ語の行"), 1500) << 1024;
    QFile node(QStringLiteral("/usr/share/doc/nodejs/api/all.html"));
    QTest::newRow("a real HTML file with a style sheet (Node.js's manual)")
        << (node.open(QIODevice::ReadOnly) ? QString::fromUtf8(node.read(200000)) : QString())
        << Lines(QStringLiteral("%n ソリナ語の行"), 1500) << 1024;
}

// The pane shows the page as the engine shows the file itself: the same line boxes in the
// same places, the same table, and the same pixels at the top, in the middle and at the end.
void PaneCopyTest::paneShowsWhatThePageIs() {
    QFETCH(QString, source);
    QFETCH(QString, result);
    QFETCH(int, width);
    if (source.isEmpty()) QSKIP("the HTML file is not installed");
    const QSize size(width, 600);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("temp.html"));
    QVERIFY(WriteBytes(path, ResultPage(source, result)));

    // The page itself.
    QWebEngineProfile profile;
    FileAsItIs files;
    profile.installUrlSchemeHandler(kLocalPageScheme, &files);
    auto* plainView = new QWebEngineView;
    auto* plainPage = new QWebEnginePage(&profile, plainView);
    plainPage->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    if (const QString family = WebPane::StandardFontFamily(); !family.isEmpty())
        plainPage->settings()->setFontFamily(QWebEngineSettings::StandardFont, family);
    plainView->setPage(plainPage);
    Shown plain(plainView, size);
    QSignalSpy plainLoaded(plainView, &QWebEngineView::loadFinished);
    plainView->load(LocalPageUrl(path));
    QVERIFY(WaitForLoad(plainLoaded));
    const QString pageLayout = Evaluate(plainView, kLayout);
    QVERIFY2(pageLayout.count(u'\n') > 500, qPrintable(pageLayout.left(300)));

    // The pane's copy.
    QWidget paneHost;
    WebPane pane(&paneHost);
    Shown shownPane(pane.View(), size);
    QSignalSpy paneLoaded(pane.View(), &QWebEngineView::loadFinished);
    pane.Navigate(path);
    QVERIFY(WaitForLoad(paneLoaded));
    const QString paneLayout = Evaluate(pane.View(), kLayout);
    const QString difference = Difference(pageLayout, paneLayout);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    const int height = pageLayout.section(QStringLiteral("height "), 1).section(u'\n', 0, 0).toInt();
    for (const int y : {0, height / 3, height - size.height()}) {
        const QImage page = ShownAt(plainView, y), shown = ShownAt(pane.View(), y);
        QVERIFY(!page.isNull());
        QVERIFY2(page == shown, qPrintable(QStringLiteral("the pixels differ at %1").arg(y)));
    }
    delete plainView;
}

// A new page opens at its top, whatever the page before was scrolled to.
void PaneCopyTest::newPageOpensAtItsTop_data() {
    QTest::addColumn<int>("firstLines");
    QTest::addColumn<int>("nextLines");
    QTest::newRow("short after short") << 2000 << 2000;
    QTest::newRow("large after large") << 40000 << 40000;
    QTest::newRow("short after large") << 40000 << 2000;
}

void PaneCopyTest::newPageOpensAtItsTop() {
    QFETCH(int, firstLines);
    QFETCH(int, nextLines);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("temp.html"));
    QWidget host;
    WebPane pane(&host);
    Shown shown(pane.View(), QSize(800, 600));
    QSignalSpy loaded(pane.View(), &QWebEngineView::loadFinished);

    QVERIFY(WriteBytes(path, ResultPage(Lines(QStringLiteral("%n 一つ目"), firstLines), QStringLiteral("a"))));
    pane.Navigate(path);
    QVERIFY(WaitForLoad(loaded));
    const QString toEnd = QStringLiteral("window.scrollTo(0,document.documentElement.scrollHeight);String(scrollY)");
    QTRY_VERIFY_WITH_TIMEOUT(Evaluate(pane.View(), toEnd).toInt() > 10000, 10000);

    QVERIFY(WriteBytes(path, ResultPage(Lines(QStringLiteral("%n 二つ目"), nextLines), QStringLiteral("b"))));
    pane.Navigate(path);
    QVERIFY(WaitForLoad(loaded));
    QTest::qWait(500);
    QCOMPARE(Evaluate(pane.View(), QStringLiteral("String(scrollY)")), QStringLiteral("0"));
    QVERIFY(Evaluate(pane.View(), QStringLiteral("document.body.textContent")).contains(QStringLiteral("二つ目")));
}

SORINA_WINDOW_TEST_MAIN(PaneCopyTest)
#include "pane_copy_test.moc"
