/*
 * Runs the web page command from prompt to shown page against a loopback HTTP server and a fake
 * window, then checks the order of the calls, the source text and the files on disk. The fetched
 * document goes into the fake's source, the real translation run reads it from there and leaves
 * its output in the global strResult, and the writer turns that into web.html. The fake window and
 * the run's side of it write to one log, so a single list shows how their steps interleave.
 * Because strResult and strDQ are globals, strDQ is set before the first test, strResult is reset
 * before each one, and the tests cannot run in parallel within the process.
 */
#include "web/web_commands.h"

#include <iconv.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <map>
#include <stdexcept>

#include "engine/result_page.h"
#include "engine/run.h"
#include "engine/textfile.h"
#include "web/test_http_server.h"
#include "window/translation_run.h"

using namespace sorina;
using namespace sorina::web;
using sorina::web::testing::TestHttpServer;
using namespace std::chrono_literals;

namespace {

const QString kPrompt = QStringLiteral(u"翻訳するページのアドレスを入力してください");
const QString kPromptTitle = QStringLiteral(u"WEBページの翻訳");
// This and kInvalid are whole log lines in the form FakeHost::MessageBox writes, text|style|title,
// while the two prompt texts above are parts that SuccessLog joins.
const QString kTooLarge = QStringLiteral(u"message HTMLのサイズが大きすぎます|64|over 64k error");
const QString kInvalid = QStringLiteral(u"message 無効なURLです|48|error");

// Code page 932 bytes straight from iconv, for what the web page file must hold.
QByteArray Cp932(const QString& text) {
    // The byte order is named outright so that iconv takes the QString's memory as it is on a
    // little-endian machine and expects no byte order mark.
    iconv_t cd = iconv_open("CP932", "UTF-16LE");
    QByteArray in(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    // A UTF-16 unit becomes at most two bytes in code page 932, so twice the input's byte count is
    // ample; the extra 16 keep the buffer non-empty for empty text.
    QByteArray out(in.size() * 2 + 16, '\0');
    char* src = in.data();
    char* dst = out.data();
    std::size_t left = static_cast<std::size_t>(in.size()), room = static_cast<std::size_t>(out.size());
    // iconv advances src and dst and counts left and room down, so afterwards room is the unused
    // tail that the resize below cuts off.
    const std::size_t rc = iconv(cd, &src, &left, &dst, &room);
    iconv_close(cd);
    // iconv rejects a character the code page lacks instead of replacing it, so an expectation
    // must spell out the reference itself, such as &#x1F600;.
    if (rc == static_cast<std::size_t>(-1)) qFatal("iconv cannot encode the expectation");
    out.resize(out.size() - static_cast<qsizetype>(room));
    return out;
}

// The marker keeps a file that was never written distinct from an empty one when a comparison
// fails.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// The window as the web commands and the run see it; records every call in order.
class FakeHost final : public WebCommandHost {
public:
    explicit FakeHost(QString folder) : folder(std::move(folder)) {}

    void Beep() override { log << "beep"; }
    QString InputBox(const QString& prompt, const QString& title, const QString& defaultText) override {
        log << "input " + prompt + "|" + title + "|" + defaultText;
        // A test that leaves answer unset returns a null string, which stands for a cancelled
        // prompt.
        return answer;
    }
    void MessageBox(const QString& text, int style, const QString& title) override {
        log << QStringLiteral("message %1|%2|%3").arg(text).arg(style).arg(title);
    }
    void SetFetchLock(bool locked) override { log << (locked ? "lock" : "unlock"); }
    void SetSourceText(const QString& text) override {
        log << "source";
        source = text.toStdU16String();
    }
    void Translate(Direction direction) override {
        log << (direction == Direction::AtoJ ? "translate AtoJ" : "translate JtoA");
        // As the window's host does: through the window's one run, which unlocks a failed run.
        sorina::window::RunTranslation(direction, window, SystemClock());
    }
    void ShowPage(const QString& path) override {
        log << "navigate " + path;
        // Thrown after the log entry, so the log still shows that the page was asked for.
        if (failNavigate) throw std::runtime_error("the browser pane is gone");
    }
    void SetTranslated() override {
        log << "translated";
        translated = true;
    }
    QString AppFolder() override { return folder; }

    // The engine's side of the same window.
    class Window final : public WindowAccess {
    public:
        explicit Window(FakeHost& host) : host_(host) {}
        // The view points into the host's source and would dangle if SetSourceText replaced the
        // text while the run was reading it.
        std::u16string_view SourceText() override { return host_.source; }
        // Keeps just the last state of each control, and no entry for one the run never touched.
        // These calls stay out of the log.
        void SetEnabled(Lockable control, bool enabled) override { host_.enabled[control] = enabled; }
        void SetTitle(std::u16string_view) override {}
        bool IsMinimized() override { return false; }
        void ProcessEvents() override { QCoreApplication::processEvents(); }
        std::u16string PageTemplate() override { return ResultPageTemplate(); }
        // Goes to the same log as the command's beeps, so a completed run shows one beep of its
        // own between "translate" and "navigate".
        void Beep() override { host_.Beep(); }
        std::string AppFolder() override { return QFile::encodeName(host_.folder).toStdString(); }

    private:
        FakeHost& host_;
    };

    QStringList log;
    QString answer;
    // The failure tests look for this text to prove that the source was not replaced.
    std::u16string source = u"before";
    QString folder;
    bool translated = false;
    bool failNavigate = false;
    std::map<Lockable, bool> enabled;
    // Window stores just the reference, so handing it the host while that is still being
    // constructed is fine.
    Window window{*this};
};

// The short idle timeout lets the silent route fail quickly. The cap of 65536 bytes is one less
// than the body served at /big.
FetchOptions TestOptions() {
    FetchOptions o;
    o.idleTimeout = 700ms;
    o.maxBytes = 64 * 1024;
    return o;
}

}  // namespace

// Qt Test runs the private slots in the order declared: initTestCase once, init before each test
// and again before each data row. A slot ending in _data supplies the rows for its namesake.
class WebCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void translatesFetchedPage_data();
    void translatesFetchedPage();
    void failsBeforeAnythingChanges_data();
    void failsBeforeAnythingChanges();
    void runFailsAfterFetch();
    void webPageFileCannotBeOpened();
    void pageCannotBeShown();
    void programEndsDuringFetch();
    void writerLeavesHeadTagsItDoesNotMatch_data();
    void writerLeavesHeadTagsItDoesNotMatch();

private:
    QString Url(const QString& path) const { return server_.Url(path); }
    QStringList SuccessLog(const QString& direction) const;

    // One server serves the whole class; its routes are set once in initTestCase and stay as they
    // are.
    TestHttpServer server_;
    std::unique_ptr<QTemporaryDir> dir_;
};

void WebCommandsTest::initTestCase() {
    // The writer takes the quotes around the base address from this global, so it has to be set
    // before a page is written.
    strDQ = u"\"";
    QVERIFY(server_.Listen());
    const QByteArray sjisKana = QByteArray::fromHex("82a982c882c6834a8369");  // かなとカナ
    server_.Route(
        "/sjis", TestHttpServer::Page("text/html; charset=Shift_JIS",
                                      "<html><head><title>" + sjisKana + "</title></head><body><a title=\"" + sjisKana +
                                          "\" href=\"x.html\">" + sjisKana + "</a></body></html>"));
    // The page declares EUC-JP in its meta tag; web.html is written in code page 932 all the same.
    server_.Route("/euc", TestHttpServer::Page(
                              "text/html",
                              "<HTML><HEAD><meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-JP\">"
                              "</HEAD><BODY>" +
                                  QByteArray::fromHex("a5efa5dfa5d5") + "</BODY></HTML>"));  // ワミフ
    server_.Route("/utf8-two-heads", TestHttpServer::Page("text/html; charset=utf-8",
                                                          "<head></head><p>" + QByteArray::fromHex("e381a6e38292") +
                                                              "</p><Head>x</Head>"));  // てを
    server_.Route("/head-with-lang", TestHttpServer::Page("text/html; charset=utf-8",
                                                          "<html><head lang=\"ja\"></head><p>\xe3\x81\x82</p></html>"));
    server_.Route("/has-base", TestHttpServer::Page(
                                   "text/html; charset=utf-8",
                                   "<html><head><BASE HREF=\"http://elsewhere/\"></head><p>\xe3\x81\x82</p></html>"));
    // The four bytes after あ are one character beyond the 16-bit range, two code units in a
    // QString, and must come out as a single reference.
    server_.Route("/emoji", TestHttpServer::Page("text/html; charset=utf-8",
                                                 "<head></head><p>\xe3\x81\x82\xf0\x9f\x98\x80</p>"));  // あ😀
    server_.Route("/empty", TestHttpServer::Page("text/html", {}));
    server_.Route("/dir/", TestHttpServer::Page("text/html; charset=utf-8", "<head></head>"));
    // The server accepts the connection and writes nothing, so the fetch can end only by its
    // timeout or by the program closing.
    server_.Route("/silent", TestHttpServer::Silent());
    server_.Route("/big", TestHttpServer::Page("text/html", QByteArray(64 * 1024 + 1, 'a')));
    server_.Route("/to-file", TestHttpServer::Redirect(302, "file:///etc/hostname"));
}

void WebCommandsTest::init() {
    // Replacing the pointer removes the previous directory with its files, so a check that
    // web.html does not exist cannot be misled by an earlier row.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // A recognisable value: if it is still there after a failed command, no run has stored a
    // result.
    strResult = u"earlier result";
}

// "unlock" comes before "source" because the lock covers just the fetch and is released before the
// document is used. The folder query is not logged.
QStringList WebCommandsTest::SuccessLog(const QString& direction) const {
    return {"beep",
            "input " + kPrompt + "|" + kPromptTitle + "|" + WebDefaultAddress(),
            "lock",
            "unlock",
            "source",
            "translate " + direction,
            "beep",  // the run's own, at its end
            "navigate " + dir_->path() + "/web.html",
            "translated"};
}

void WebCommandsTest::translatesFetchedPage_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("direction");
    QTest::addColumn<QString>("source");   // txtS afterwards
    QTest::addColumn<QString>("webPage");  // web.html without its CR LF; {A} is the address

    // Tag names and the href stay, but kana inside an attribute are translated like the rest.
    // Hiragana and katakana of one sound give the same letter: か and カ both become ア.
    QTest::newRow("Shift_JIS page, kana in tags too")
        << "/sjis"
        << "JtoA"
        << QStringLiteral(
               u"<html><head><title>かなとカナ</title></head><body><a title=\"かなとカナ\" "
               u"href=\"x.html\">かなとカナ</a></body></html>")
        << QStringLiteral(
               u"<html><head><base href=\"{A}/\"><title>アハソアハ</title></head><body>"
               u"<a title=\"アハソアハ\" href=\"x.html\">アハソアハ</a></body></html>");
    // The inserted tag is always lower case, so <HEAD> turns into <head> while the closing
    // </HEAD>, which does not match, keeps its case.
    QTest::newRow("EUC-JP by meta, <HEAD>, to Japanese")
        << "/euc"
        << "AtoJ"
        << QStringLiteral(
               u"<HTML><HEAD><meta http-equiv=\"Content-Type\" content=\"text/html; "
               u"charset=EUC-JP\"></HEAD><BODY>ワミフ</BODY></HTML>")
        << QStringLiteral(
               u"<HTML><head><base href=\"{A}/\"><meta http-equiv=\"Content-Type\" "
               u"content=\"text/html; charset=EUC-JP\"></HEAD><BODY>あいう</BODY></HTML>");
    QTest::newRow("UTF-8 page with two head tags")
        << "/utf8-two-heads"
        << "JtoA" << QStringLiteral(u"<head></head><p>てを</p><Head>x</Head>")
        << QStringLiteral(u"<head><base href=\"{A}/\"></head><p>セム</p><head><base href=\"{A}/\">x</Head>");
    // The writer's pattern includes the closing bracket, so <head lang="ja"> is no match and the
    // page is written without a base tag.
    QTest::newRow("head tag with attributes gets no base")
        << "/head-with-lang"
        << "JtoA" << QStringLiteral(u"<html><head lang=\"ja\"></head><p>あ</p></html>")
        << QStringLiteral(u"<html><head lang=\"ja\"></head><p>ワ</p></html>");
    QTest::newRow("existing BASE HREF gets no second")
        << "/has-base"
        << "JtoA" << QStringLiteral(u"<html><head><BASE HREF=\"http://elsewhere/\"></head><p>あ</p></html>")
        << QStringLiteral(u"<html><head><BASE HREF=\"http://elsewhere/\"></head><p>ワ</p></html>");
    QTest::newRow("what code page 932 cannot carry becomes a reference")
        << "/emoji"
        << "JtoA" << QStringLiteral(u"<head></head><p>あ😀</p>")
        << QStringLiteral(u"<head><base href=\"{A}/\"></head><p>ワ&#x1F600;</p>");
    QTest::newRow("address ending in a slash gets two") << "/dir/"
                                                        << "JtoA"
                                                        << "<head></head>"
                                                        << "<head><base href=\"{A}/\"></head>";
    // An empty document is no failure: the run completes, web.html holds just the line end, and
    // the page is shown.
    QTest::newRow("empty document") << "/empty"
                                    << "AtoJ"
                                    << ""
                                    << "";
}

void WebCommandsTest::translatesFetchedPage() {
    QFETCH(QString, path);
    QFETCH(QString, direction);
    QFETCH(QString, source);
    QFETCH(QString, webPage);

    FakeHost host(dir_->path());
    host.answer = Url(path);
    RunWebCommand(host, direction == "AtoJ" ? Direction::AtoJ : Direction::JtoA, TestOptions());

    QCOMPARE(host.log, SuccessLog(direction));
    QCOMPARE(QString::fromStdU16String(host.source), source);
    QVERIFY(host.translated);
    // The port differs from run to run, so the address can be filled in only now.
    const QString expected = webPage.replace("{A}", host.answer);
    QCOMPARE(ReadAll(dir_->filePath("web.html")), Cp932(expected) + "\r\n");
    // The run's result is what the file was made of, and the result page came from the same run.
    QVERIFY(QFile::exists(dir_->filePath("temp.html")));
    // The run locks its controls while it works; this one must be usable again afterwards.
    QCOMPARE(host.enabled[Lockable::Honyaku], true);
}

void WebCommandsTest::failsBeforeAnythingChanges_data() {
    QTest::addColumn<QString>("address");  // a path is put on the server's address
    QTest::addColumn<QString>("message");

    // A null string and the empty one in the next row both count as empty, which alone selects the
    // invalid-URL message. Any other address gives the size message, whatever really went wrong.
    QTest::newRow("cancelled prompt") << QString() << kInvalid;
    QTest::newRow("cleared prompt") << QString("") << kInvalid;
    QTest::newRow("404") << "/no-such-page" << kTooLarge;
    QTest::newRow("server that never answers") << "/silent" << kTooLarge;
    QTest::newRow("document over the cap") << "/big" << kTooLarge;
    // The fetch has to fail here rather than follow the redirect and read the file.
    QTest::newRow("redirect to a local file") << "/to-file" << kTooLarge;
    QTest::newRow("address without a scheme") << "www.example.jp" << kTooLarge;
    // The command tests isEmpty() without trimming, so one space already counts as an address.
    QTest::newRow("a blank is not empty") << " " << kTooLarge;
}

void WebCommandsTest::failsBeforeAnythingChanges() {
    QFETCH(QString, address);
    QFETCH(QString, message);

    FakeHost host(dir_->path());
    host.answer = address.startsWith('/') ? Url(address) : address;
    RunWebCommand(host, Direction::JtoA, TestOptions());

    // The prompt line is compared with itself here and checked on its own below. The lock pair
    // appears even for an empty address, since the fetch is still attempted. The outer parentheses
    // keep the macro from splitting the list at its commas.
    QCOMPARE(host.log, (QStringList{"beep", host.log.value(1), "lock", "unlock", "beep", message}));
    QVERIFY(host.log.value(1).startsWith("input "));
    QCOMPARE(QString::fromStdU16String(host.source), QStringLiteral("before"));
    QCOMPARE(QString::fromStdU16String(strResult), QStringLiteral("earlier result"));
    QVERIFY(!host.translated);
    QVERIFY(!QFile::exists(dir_->filePath("web.html")));
    QVERIFY(!QFile::exists(dir_->filePath("temp.html")));
}

// The run cannot write its result page: the fetched page stays in the source text, and the
// input is unlocked again as after any failed run.
void WebCommandsTest::runFailsAfterFetch() {
    // A plain file stands where a directory is needed, so nothing can be created under file/sub,
    // whatever rights the test runs with.
    QFile blocker(dir_->filePath("file"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    FakeHost host(dir_->filePath("file/sub"));
    host.answer = Url("/head-with-lang");
    RunWebCommand(host, Direction::JtoA, TestOptions());

    // Skips the four entries up to "unlock". The single beep is the command's own on failure; a
    // run that completes would have added another before it.
    QCOMPARE(host.log.mid(4), (QStringList{"source", "translate JtoA", "beep", kTooLarge}));
    QCOMPARE(QString::fromStdU16String(host.source),
             QStringLiteral(u"<html><head lang=\"ja\"></head><p>あ</p></html>"));
    const std::map<Lockable, bool> unlocked{
        {Lockable::Honyaku, true}, {Lockable::PrintTo, true}, {Lockable::Source, true}};
    // Comparing whole maps also shows that the run touched no control besides these three.
    QVERIFY(host.enabled == unlocked);
    QVERIFY(!host.translated);
}

// web.html cannot be created: the run has completed, the browser pane keeps its page.
void WebCommandsTest::webPageFileCannotBeOpened() {
    // A directory of that name makes opening the file fail, while the run can still write
    // temp.html beside it.
    QVERIFY(QDir(dir_->path()).mkdir("web.html"));
    FakeHost host(dir_->path());
    host.answer = Url("/head-with-lang");
    RunWebCommand(host, Direction::JtoA, TestOptions());

    // The first beep is the run's at its end, the second the command's for the failed write.
    QCOMPARE(host.log.mid(4), (QStringList{"source", "translate JtoA", "beep", "beep", kTooLarge}));
    QCOMPARE(QString::fromStdU16String(strResult), QStringLiteral(u"<html><head lang=\"ja\"></head><p>ワ</p></html>"));
    QVERIFY(QFile::exists(dir_->filePath("temp.html")));
    QVERIFY(!host.translated);
}

void WebCommandsTest::pageCannotBeShown() {
    FakeHost host(dir_->path());
    host.answer = Url("/head-with-lang");
    host.failNavigate = true;
    RunWebCommand(host, Direction::JtoA, TestOptions());

    QCOMPARE(host.log.mid(6), (QStringList{"beep", "navigate " + dir_->path() + "/web.html", "beep", kTooLarge}));
    // The file is written and closed before the page is shown, so it is complete although showing
    // it fails.
    QCOMPARE(ReadAll(dir_->filePath("web.html")),
             Cp932(QStringLiteral(u"<html><head lang=\"ja\"></head><p>ワ</p></html>\r\n")));
    QVERIFY(!host.translated);
}

// Closing the window ends the program: the fetch stops waiting and the command says nothing more.
void WebCommandsTest::programEndsDuringFetch() {
    FakeHost host(dir_->path());
    host.answer = Url("/silent");
    FetchOptions options = TestOptions();
    // Far longer than the ten seconds allowed below, so a pass proves that the exit, not the
    // timeout, ended the wait.
    options.idleTimeout = 30s;
    // Fires inside the event loop the fetch waits in, since no other loop is running at that
    // point.
    QTimer::singleShot(100ms, [] { QCoreApplication::exit(0); });
    QElapsedTimer clock;
    clock.start();
    RunWebCommand(host, Direction::JtoA, options);
    QVERIFY(clock.elapsed() < 10000);
    // The lock is released while the exception unwinds; no beep or message follows, unlike other
    // failures.
    QCOMPARE(host.log.mid(2), (QStringList{"lock", "unlock"}));
    QVERIFY(!host.translated);
}

// The writer alone, on texts no server needs to send: only "<head>" itself, in any case, matches,
// and only an ASCII "<base href=" anywhere in the text keeps the tag out.
void WebCommandsTest::writerLeavesHeadTagsItDoesNotMatch_data() {
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("written");

    const QString tag = QStringLiteral("<head><base href=\"http://a/\">");
    QTest::newRow("mixed case") << "<hEaD>" << tag;
    // The replacement itself contains <head>, so the search must go on after the matched text and
    // not through what was inserted, or it would never end.
    QTest::newRow("back to back") << "<HEAD><head>" << tag + tag;
    QTest::newRow("space inside") << "<head ><HEAD\t>"
                                  << "<head ><HEAD\t>";
    // The text stops one character short of the pattern, and the search must not read past its
    // end.
    QTest::newRow("cut off") << "x<head"
                             << "x<head";
    QTest::newRow("base href in a comment counts") << "<!-- <Base Href= --><head>"
                                                   << "<!-- <Base Href= --><head>";
    QTest::newRow("base without href does not") << "<base target=x><head>"
                                                << "<base target=x>" + tag;
    QTest::newRow("full-width letters are no tag") << QStringLiteral(u"<ｈｅａｄ>") << QStringLiteral(u"<ｈｅａｄ>");
    // Full Unicode case folding would turn ſ into s and take this for a base tag. ASCII folding
    // does not, so the tag goes in, and ſ is written as a reference because the code page lacks
    // it.
    QTest::newRow("long s is no s") << QStringLiteral(u"<baſe href=x><head>")
                                    << QStringLiteral(u"<ba&#x17F;e href=x>") + tag;
}

void WebCommandsTest::writerLeavesHeadTagsItDoesNotMatch() {
    QFETCH(QString, result);
    QFETCH(QString, written);
    strResult = result.toStdU16String();
    WriteWebPage(QFile::encodeName(dir_->path()).toStdString(), u"http://a");
    QCOMPARE(ReadAll(dir_->filePath("web.html")), Cp932(written) + "\r\n");
    // The writer builds its output in a separate string and must leave the run's result as it was.
    QCOMPARE(QString::fromStdU16String(strResult), result);
}

// Supplies a main with a QCoreApplication, so the tests need no display yet have the event loop
// that the server and the fetch depend on.
QTEST_GUILESS_MAIN(WebCommandsTest)
#include "web_commands_test.moc"
