// web.html is code page 932 whatever charset its own meta tag names. The browser pane serves
// local pages with the charset in the Content-Type header; this checks, in the real web engine,
// that such a header wins over the page's meta tag (as HTML has it), so the page cannot turn
// itself into mojibake. The last row, without the header's charset, shows the meta would win.
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <cstdlib>

#include "engine/text/cp932.h"

namespace {

constexpr char kScheme[] = "sorina-test";
const QString kKana = QStringLiteral(u"かなとカナ①～ソリナ語");

QByteArray Cp932(const QString& text) {
    return QByteArray::fromStdString(sorina::text::EncodeCp932WithCharRefs(text.toStdU16String()));
}

// Answers every request with the page and content type set last.
class PageServer final : public QWebEngineUrlSchemeHandler {
public:
    void requestStarted(QWebEngineUrlRequestJob* job) override {
        auto* body = new QBuffer(job);
        body->setData(page);
        job->reply(contentType, body);
    }
    QByteArray contentType;
    QByteArray page;
};

}  // namespace

class WebViewCharsetTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void headerCharsetWins_data();
    void headerCharsetWins();

private:
    QString Evaluate(const QString& script);

    PageServer server_;
    std::unique_ptr<QWebEngineView> view_;
};

void WebViewCharsetTest::initTestCase() {
    view_ = std::make_unique<QWebEngineView>();
    // As in the browser pane: no scripts of the page's own.
    view_->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    view_->page()->profile()->installUrlSchemeHandler(kScheme, &server_);
    view_->resize(400, 300);
    view_->show();
}

QString WebViewCharsetTest::Evaluate(const QString& script) {
    QString value;
    bool done = false;
    view_->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
        value = v.toString();
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 20000)) return QStringLiteral("(no answer)");
    return value;
}

void WebViewCharsetTest::headerCharsetWins_data() {
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("characterSet");
    QTest::addColumn<bool>("kanaShownRight");

    const QByteArray pane = "text/html;charset=Shift_JIS";
    QTest::newRow("meta http-equiv EUC-JP")
        << pane << "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-JP\">"
        << "Shift_JIS" << true;
    QTest::newRow("meta charset UTF-8") << pane << "<meta charset=\"UTF-8\">"
                                        << "Shift_JIS" << true;
    QTest::newRow("meta charset ISO-8859-1 with a base tag")
        << pane << "<base href=\"http://127.0.0.1:9/x/\"><meta charset=\"iso-8859-1\">"
        << "Shift_JIS" << true;
    QTest::newRow("no meta") << pane << ""
                             << "Shift_JIS" << true;
    QTest::newRow("control: header without charset lets the meta win")
        << QByteArray("text/html") << "<meta charset=\"EUC-JP\">"
        << "EUC-JP" << false;
}

void WebViewCharsetTest::headerCharsetWins() {
    QFETCH(QByteArray, contentType);
    QFETCH(QString, head);
    QFETCH(QString, characterSet);
    QFETCH(bool, kanaShownRight);

    server_.contentType = contentType;
    server_.page =
        Cp932("<html><head>" + head + "<title>t</title></head><body><p id=\"k\">" + kKana + "</p></body></html>\r\n");
    QSignalSpy loaded(view_->page(), &QWebEnginePage::loadFinished);
    view_->load(QUrl(QStringLiteral("%1:/web.html?%2").arg(kScheme).arg(QTest::currentDataTag())));
    QVERIFY(loaded.wait(30000));
    QCOMPARE(loaded.first().first().toBool(), true);

    QCOMPARE(Evaluate("document.characterSet"), characterSet);
    const QString shown = Evaluate("document.getElementById('k').textContent");
    QCOMPARE(shown == kKana, kanaShownRight);
}

int main(int argc, char** argv) {
    // The web engine's sandbox cannot run as root; a user's run keeps it.
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
    QApplication app(argc, argv);
    WebViewCharsetTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "web_view_charset_test.moc"
