#include "window/frm_main.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressDialog>
#include <QSaveFile>
#include <QScreen>
#include <QSettings>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <future>
#include <new>
#include <thread>

#include "engine/reading/kanji_reader.h"
#include "engine/result_page.h"
#include "engine/textfile.h"
#include "engine/writing/mozc_converter.h"
#include "web/qt_text.h"
#include "web/web_commands.h"
#include "window/file_drop.h"
#include "window/report.h"
#include "window/screen_fit.h"
#include "window/source_box.h"
#include "window/translation_run.h"
#include "window/writing_keys.h"

namespace sorina::window {

namespace {

int Pixels(float twips) { return static_cast<int>(std::lround(twips / kTwipsPerPixel)); }

const QString kErrorTitle = QStringLiteral("エラー");
const QString kFileErrorText =
    QStringLiteral("エラーが発生しました。メモリが足りないか、テキストファイルではありません。");
const QString kNotTranslatedText = QStringLiteral("まだ翻訳されていません");
const QString kPageLostText =
    QStringLiteral("翻訳結果のページを表示できませんでした。ページが大きすぎるか、表示の処理が止まりました。");

// Counted by the reading threads themselves, so that the end of the program knows whether
// one is still held in a read.
std::atomic<int> readsUnderWay{0};

QString ShownName(const QByteArray& fileName) { return QDir::toNativeSeparators(QFile::decodeName(fileName)); }

QString SizeText(std::uint64_t bytes) {
    constexpr std::uint64_t kMb = 1ull << 20;
    if (bytes >= kMb && bytes % kMb == 0) return QStringLiteral("%1 MB").arg(static_cast<qulonglong>(bytes / kMb));
    return QStringLiteral("%1 バイト").arg(static_cast<qulonglong>(bytes));
}

// What the box says of a file that could not be read: its name, then why.
QString ReadFailureText(const QByteArray& fileName, std::uint64_t most, const std::exception_ptr& failure) {
    QString why = QStringLiteral("読み込めません。");
    try {
        std::rethrow_exception(failure);
    } catch (const IoError& e) {
        switch (e.Problem()) {
            case IoProblem::Missing: why = QStringLiteral("見つかりません。"); break;
            case IoProblem::Folder: why = QStringLiteral("フォルダーです。"); break;
            case IoProblem::NotRegular: why = QStringLiteral("通常のファイルではありません。"); break;
            case IoProblem::TooLarge:
                why = QStringLiteral("大きすぎます。読み込めるのは %1までです。").arg(SizeText(most));
                break;
            case IoProblem::Other:
                if (e.Errno() != 0)
                    why = QStringLiteral("読み込めません: %1").arg(QString::fromLocal8Bit(std::strerror(e.Errno())));
                break;
        }
    } catch (const std::bad_alloc&) {
        why = QStringLiteral("読み込めません: メモリが足りません。");
    } catch (...) {
    }
    return ShownName(fileName) + u'\n' + why;
}

}  // namespace

int ReadsUnderWay() { return readsUnderWay.load(); }

void EndWithoutWaitingOnReads(int status) {
    if (readsUnderWay.load() == 0) return;
    std::fflush(nullptr);
    std::_Exit(status);
}

QString StartPageAddress(int major, int minor, int revision) {
    return QStringLiteral("about:<h4><u>ソリナ・日本語翻訳機</u></h4>version:%1.%2.%3")
        .arg(major)
        .arg(minor)
        .arg(revision);
}

// The engine's view of the window.
class frmMain::EngineAccess final : public WindowAccess {
public:
    explicit EngineAccess(frmMain& w) : w_(w) {}

    // The text as the box holds it, shared rather than copied; kept until the next read.
    std::u16string_view SourceText() override {
        source_ = w_.SourceText();
        return U16View(source_);
    }
    void SetEnabled(Lockable control, bool enabled) override { w_.SetControlEnabled(control, enabled); }
    void SetTitle(std::u16string_view title) override { w_.setWindowTitle(FromU16(title)); }
    bool IsMinimized() override { return w_.isMinimized(); }
    void ProcessEvents() override {
        QCoreApplication::processEvents();
        if (w_.closed_) throw ProgramClosing();
    }
    std::u16string PageTemplate() override { return ToU16(w_.lblPrint->text()); }
    void Beep() override { w_.Beep(); }
    std::string AppFolder() override { return w_.appFolder_.toStdString(); }

private:
    frmMain& w_;
    QString source_;
};

// The web commands' view of the window.
class frmMain::WebHost final : public web::WebCommandHost {
public:
    explicit WebHost(frmMain& w) : w_(w) {}

    void Beep() override { w_.Beep(); }
    QString InputBox(const QString& prompt, const QString& title, const QString& defaultText) override {
        return w_.platform_.input->Ask(&w_, prompt, title, defaultText);
    }
    void MessageBox(const QString& text, int style, const QString& title) override {
        w_.MessageBox(text, style, title);
    }
    void SetFetchLock(bool locked) override {
        w_.mnuHonyaku->setEnabled(!locked);
        w_.mnuPrintTo->setEnabled(!locked);
    }
    void SetSourceText(const QString& text) override { w_.SetSourceText(text); }
    void Translate(Direction direction) override { w_.Translate(direction); }
    void ShowPage(const QString& path) override { w_.browser_->Navigate2(path); }
    void SetTranslated() override { w_.blnTranslated = true; }
    QString AppFolder() override { return w_.appFolder_; }

private:
    frmMain& w_;
};

frmMain::frmMain(Platform platform, QString appFolder, const Clock& clock, QWidget* parent)
    : QMainWindow(parent),
      platform_(std::move(platform)),
      appFolder_(std::move(appFolder)),
      clock_(clock),
      access_(std::make_unique<EngineAccess>(*this)),
      webHost_(std::make_unique<WebHost>(*this)),
      cd_(*platform_.fileDialogs, this),
      reader_([](const std::string& fileName, std::uint64_t most) { return LoadTextFile(fileName, most); }),
      dialogFolder_(appFolder_),
      converterStarter_([] { return std::unique_ptr<writing::Converter>(writing::MozcConverter::Start()); }) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(FromU16(kPlainTitle));

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    Frame1 = new QGroupBox(QStringLiteral("翻訳したいものを入力してください"), client);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    txtS = new SourceBox(Frame1);
    txtS->setObjectName(QStringLiteral("txtS"));
    txtS->installEventFilter(this);

    Frame2 = new QGroupBox(QStringLiteral("翻訳結果"), client);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    browser_ = platform_.makeBrowser(Frame2);
    browser_->OnRendererGone([this] { RendererGone(); });
    WB = browser_->Widget();
    WB->setObjectName(QStringLiteral("WB"));

    lblDQ = new QLabel(client);
    lblDQ->setObjectName(QStringLiteral("lblDQ"));
    lblDQ->setTextFormat(Qt::PlainText);
    lblDQ->setText(QStringLiteral("\""));
    lblDQ->setVisible(false);
    lblPrint = new QLabel(client);
    lblPrint->setObjectName(QStringLiteral("lblPrint"));
    lblPrint->setTextFormat(Qt::PlainText);
    lblPrint->setText(FromU16(ResultPageTemplate()));
    lblPrint->setVisible(false);

    setTabOrder(txtS, WB);
    CreateMenus();
    ApplyGeometry();

    PlaceOnScreen();
    txtS->setFocus();
    new FileDropFilter(
        this, [this] { return txtS->isEnabled(); },
        [this](const QByteArray& fileName) {
            // Read after the drop has ended, so that a message box does not hold up the drag.
            QMetaObject::invokeMethod(
                this, [this, fileName] { OpenSourceFileBytes(fileName); }, Qt::QueuedConnection);
        });
    Load();
}

frmMain::~frmMain() = default;

void frmMain::CreateMenus() {
    auto action = [this](QMenu* menu, const char* name, const QString& caption, QKeySequence shortcut,
                         void (frmMain::*slot)()) {
        auto* a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(shortcut);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    auto submenu = [](QWidget* parent, const char* name, const QString& caption) {
        auto* m = new QMenu(caption, parent);
        m->setObjectName(QString::fromLatin1(name));
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        return m;
    };

    mnuHonyaku = submenu(this, "mnuHonyaku", QStringLiteral("翻訳(&V)"));
    menuBar()->addMenu(mnuHonyaku);
    mnuHonyakuAtoJ = action(mnuHonyaku, "mnuHonyakuAtoJ", QStringLiteral("ソリナ語から日本語へ(&A)"),
                            QKeySequence(Qt::CTRL | Qt::Key_A), &frmMain::mnuHonyakuAtoJ_Click);
    mnuHonyakuJtoA = action(mnuHonyaku, "mnuHonyakuJtoA", QStringLiteral("日本語からソリナ語へ(&J)"),
                            QKeySequence(Qt::CTRL | Qt::Key_J), &frmMain::mnuHonyakuJtoA_Click);
    mnuHonyaku->addSeparator()->setObjectName(QStringLiteral("mnuSep"));
    mnuHonyakuFile = submenu(mnuHonyaku, "mnuHonyakuFile", QStringLiteral("ファイルを翻訳する(&F)"));
    mnuHonyaku->addMenu(mnuHonyakuFile);
    mnuFileAtoJ = action(mnuHonyakuFile, "mnuFileAtoJ", QStringLiteral("ソリナ語から日本語へ(&A)"), {},
                         &frmMain::mnuFileAtoJ_Click);
    mnuFileJtoA = action(mnuHonyakuFile, "mnuFileJtoA", QStringLiteral("日本語からソリナ語へ(&J)"), {},
                         &frmMain::mnuFileJtoA_Click);
    mnuWEB = submenu(mnuHonyaku, "mnuWEB", QStringLiteral("WEBページの翻訳(&W)"));
    mnuHonyaku->addMenu(mnuWEB);
    mnuWEB->menuAction()->setVisible(false);
    mnuWEBAtoJ =
        action(mnuWEB, "mnuWEBAtoJ", QStringLiteral("ソリナ語から日本語へ(&A)"), {}, &frmMain::mnuWEBAtoJ_Click);
    mnuWEBJtoA =
        action(mnuWEB, "mnuWEBJtoA", QStringLiteral("日本語からソリナ語へ(&J)"), {}, &frmMain::mnuWEBJtoA_Click);
    // Off at every start, as the kanji entry after it.
    mnuHonyakuWrite = mnuHonyaku->addAction(QStringLiteral("かなを漢字に変えて翻訳する(&W)"));
    mnuHonyakuWrite->setObjectName(QStringLiteral("mnuHonyakuWrite"));
    mnuHonyakuWrite->setCheckable(true);
    mnuHonyakuWrite->setChecked(false);
    // Off at every start; only the dictionary chosen below is kept.
    mnuHonyakuKanji = mnuHonyaku->addAction(QStringLiteral("漢字も読みに変えて翻訳する(&K)"));
    mnuHonyakuKanji->setObjectName(QStringLiteral("mnuHonyakuKanji"));
    mnuHonyakuKanji->setCheckable(true);
    mnuHonyakuKanji->setChecked(false);
    mnuHonyakuDictionary = action(mnuHonyaku, "mnuHonyakuDictionary", QStringLiteral("漢字の読みの辞書を選ぶ(&D)..."), {},
                                  &frmMain::mnuHonyakuDictionary_Click);

    mnuPrintTo = submenu(this, "mnuPrintTo", QStringLiteral("翻訳結果を保存する(&H)"));
    menuBar()->addMenu(mnuPrintTo);
    mnuPrintHTML = action(mnuPrintTo, "mnuPrintHTML", QStringLiteral("HTMLで保存(&H)"),
                          QKeySequence(Qt::CTRL | Qt::Key_H), &frmMain::mnuPrintHTML_Click);
    mnuPrintTEXT = action(mnuPrintTo, "mnuPrintTEXT", QStringLiteral("テキストで保存(&T)"),
                          QKeySequence(Qt::CTRL | Qt::Key_T), &frmMain::mnuPrintTEXT_Click);
    mnuPrintCopy = action(mnuPrintTo, "mnuPrintCopy", QStringLiteral("コピーする(&C)"),
                          QKeySequence(Qt::CTRL | Qt::Key_C), &frmMain::mnuPrintCopy_Click);
}

namespace {

// The user's settings: ~/.config/sorina/sorina.ini.
QSettings UserSettings() { return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("sorina"), QStringLiteral("sorina")); }

constexpr char kDictionaryKey[] = "reading/dictionary";

}  // namespace

void frmMain::Load() {
    dictionaryFolder_ = UserSettings().value(QLatin1String(kDictionaryKey)).toString();
    browser_->Navigate2(StartPageAddress(SORINA_VERSION_MAJOR, SORINA_VERSION_MINOR, SORINA_VERSION_REVISION));
    strDQ = ToU16(lblDQ->text());
}

// The page in WB is lost with its renderer. The start page brings up a new one, so the pane
// works again for the next result.
void frmMain::RendererGone() {
    if (closed_) return;
    MessageBox(kPageLostText, 48, kAppTitle);
    if (closed_) return;
    browser_->Navigate2(StartPageAddress(SORINA_VERSION_MAJOR, SORINA_VERSION_MINOR, SORINA_VERSION_REVISION));
}

WindowAccess& frmMain::Access() { return *access_; }

QString frmMain::ResultPagePath() const {
    return appFolder_ + QString::fromLatin1(kResultPageName.data(), kResultPageName.size());
}

QString frmMain::WebPagePath() const {
    return appFolder_ + QString::fromLatin1(web::kWebPageName.data(), web::kWebPageName.size());
}

QString frmMain::SourceText() const { return txtS->Text(); }

void frmMain::ApplyGeometry() {
    auto place = [](QWidget* w, const TwipsRect& r) {
        w->setGeometry(Pixels(r.left), Pixels(r.top), Pixels(r.width), Pixels(r.height));
    };
    place(Frame1, geom_.frame1);
    place(txtS, geom_.txtS);
    place(Frame2, geom_.frame2);
    place(WB, geom_.wb);
}

void frmMain::LayOut() {
    const QSize outer = frameGeometry().size();
    laidOutFor_ = outer;
    geom_ = ApplyLayoutRules(static_cast<float>(outer.width()) * kTwipsPerPixel,
                             static_cast<float>(outer.height()) * kTwipsPerPixel, geom_);
    ApplyGeometry();
}

// Client area 10320 x 6705 twips, centred on the screen, and smaller where the screen's
// available area is (a small screen, a large scale factor); the layout rules follow the size.
void frmMain::PlaceOnScreen() {
    const QSize wanted(Pixels(10320), Pixels(6705) + menuBar()->sizeHint().height());
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        resize(wanted);
        return;
    }
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    const OpeningPlace place = FitToScreen(wanted, frame, screen->availableGeometry());
    resize(place.client);
    move(place.frameTopLeft);
}

QString frmMain::DictionaryInUse() const { return kanjiReader_ ? dictionaryInUse_ : QString(); }

// A folder of a MeCab dictionary in UTF-8 for the kanji mode, kept for the next starts. The
// reader loaded so far goes: the next run loads the chosen one (MeCab holds each folder it
// has opened, so going back to one costs nothing).
void frmMain::mnuHonyakuDictionary_Click() {
    if (!mnuHonyaku->isEnabled()) return;  // a run is using the reader
    FileDialogRequest request;
    request.mode = FileDialogRequest::Mode::Folder;
    request.title = QStringLiteral("漢字の読みの辞書のフォルダ");
    request.initDir = dictionaryFolder_.isEmpty() ? QFile::decodeName(QByteArray::fromStdString(reading::Dictionary::Folder()))
                                                  : dictionaryFolder_;
    const std::optional<QString> chosen = platform_.fileDialogs->Show(this, request);
    if (!chosen) return;
    const std::string fault = reading::DictionaryFolderFault(QFile::encodeName(*chosen).toStdString());
    if (!fault.empty()) {
        Beep();
        MessageBox(QStringLiteral("このフォルダは漢字の読みの辞書に使えません。\n") + QString::fromStdString(fault), 48,
                   kAppTitle);
        return;
    }
    dictionaryFolder_ = *chosen;
    UserSettings().setValue(QLatin1String(kDictionaryKey), dictionaryFolder_);
    kanjiReader_.reset();
}

void frmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    LayOut();
}

// The first resize comes before the window manager has put its frame around the window, so
// the outer size read then lacks the frame; the frame arrives with a move, and the panes are
// laid out again for the size it makes.
void frmMain::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (frameGeometry().size() != laidOutFor_) LayOut();
    // The frame, once it is known, may take the window past the screen's edges.
    if (!framePlaced_ && frameGeometry().size() != geometry().size()) {
        framePlaced_ = true;
        if (QScreen* screen = QGuiApplication::primaryScreen();
            screen && !screen->availableGeometry().contains(frameGeometry()))
            PlaceOnScreen();
    }
}

void frmMain::closeEvent(QCloseEvent* event) {
    // Each deletion on its own: a missing file is no reason to stop.
    QFile::remove(ResultPagePath());
    QFile::remove(WebPagePath());
    event->accept();
    if (closed_) return;
    closed_ = true;
    emit ended();
}

bool frmMain::IsMenuShortcut(const QKeyEvent& key) const {
    const QKeySequence pressed(key.keyCombination());
    for (const QAction* a : {mnuHonyakuAtoJ, mnuHonyakuJtoA, mnuPrintHTML, mnuPrintTEXT, mnuPrintCopy})
        if (a->shortcut() == pressed) return true;
    return false;
}

// The text box claims Ctrl+C and Ctrl+A for itself ahead of the menu. Refusing the override
// lets the menu's shortcut fire; swallowing the key press stops the box from copying or
// selecting all when that shortcut is disabled.
bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtS && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
        IsMenuShortcut(*static_cast<QKeyEvent*>(event))) {
        event->ignore();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmMain::SetControlEnabled(Lockable control, bool enabled) {
    switch (control) {
        case Lockable::Honyaku: mnuHonyaku->setEnabled(enabled); break;
        case Lockable::PrintTo: mnuPrintTo->setEnabled(enabled); break;
        case Lockable::Source:
            // A disabled widget loses the focus to the next one; give it back when the lock ends,
            // so that a run leaves the focus where it was.
            if (!enabled) {
                // Not hasFocus(): after a file dialog the window is not active again yet, and
                // the box is still the one that gets the focus when it is.
                sourceHadFocus_ = focusWidget() == txtS;
                txtS->setEnabled(false);
            } else {
                txtS->setEnabled(true);
                if (sourceHadFocus_) txtS->setFocus();
                sourceHadFocus_ = false;
            }
            break;
    }
}

void frmMain::Beep() { platform_.beeper->Beep(); }

void frmMain::MessageBox(const QString& text, int style, const QString& title) {
    platform_.messages->Show(this, text, style, title);
}

void frmMain::SetSourceText(const QString& text) { txtS->SetText(text); }

// Every command's run goes through here, so a failed run hands the input back alike for all.
void frmMain::Translate(Direction direction) { RunTranslation(direction, *access_, clock_); }

bool frmMain::ReadyToReadKanji(Direction direction) {
    if (direction != Direction::JtoA || !mnuHonyakuKanji->isChecked() || kanjiReader_) return true;
    try {
        const std::shared_ptr<reading::Dictionary> dictionary =
            reading::Dictionary::Load(QFile::encodeName(dictionaryFolder_).toStdString());
        kanjiReader_ = std::make_unique<reading::KanjiReader>(dictionary);
        dictionaryInUse_ = QFile::decodeName(QByteArray::fromStdString(dictionary->folder()));
        return true;
    } catch (const std::exception& e) {
        Beep();
        MessageBox(QStringLiteral("漢字を読むための辞書を読み込めません。\n%1").arg(QString::fromUtf8(e.what())), 16,
                   kErrorTitle);
        return false;
    }
}

std::size_t frmMain::TranslateJapanese(Direction direction) {
    writingOutcome_ = {};
    if (direction == Direction::AtoJ && mnuHonyakuWrite->isChecked()) {
        WriteKanaRun();
        return 0;
    }
    if (direction == Direction::JtoA && mnuHonyakuKanji->isChecked() && kanjiReader_)
        return RunTranslationReadingKanji(*access_, *kanjiReader_, clock_);
    Translate(direction);
    return 0;
}

void frmMain::TellUnreadKanji(std::size_t unread) {
    if (unread == 0) return;
    MessageBox(
        QStringLiteral("読みのわからない漢字が %1 個あり、そのまま残しました。").arg(static_cast<qulonglong>(unread)),
        48, kAppTitle);
}

void frmMain::SetConverterStarter(ConverterStarter start) {
    converterStarter_ = std::move(start);
    kanaWriter_.reset();
}

void frmMain::WriteKanaRun() {
    if (!kanaWriter_) kanaWriter_ = std::make_unique<KanaWriter>(converterStarter_);
    CancelOnEscOrClose keys(this, writingCancel_);
    writingOutcome_ = kanaWriter_->Run(*access_, clock_, writingCancel_);
}

// Where the converter cannot be had, the user has the kana result and is told why.
void frmMain::TellWritingOutcome() {
    if (writingOutcome_.kind != WritingOutcome::Kind::kUnavailable) return;
    MessageBox(QStringLiteral("かなを漢字に変えられないため、かなのまま翻訳しました。\n%1")
                   .arg(QString::fromUtf8(writingOutcome_.why.c_str())),
               48, kAppTitle);
}

// Translate commands ---------------------------------------------------------------------

void frmMain::mnuHonyakuAtoJ_Click() { TranslateTyped(Direction::AtoJ); }
void frmMain::mnuHonyakuJtoA_Click() { TranslateTyped(Direction::JtoA); }
void frmMain::mnuFileAtoJ_Click() { TranslateFile(Direction::AtoJ); }
void frmMain::mnuFileJtoA_Click() { TranslateFile(Direction::JtoA); }

// A failure of the run or of showing the page would end the program from inside a Qt slot;
// the typed-text commands give the file commands' second reaction instead.
void frmMain::TranslateTyped(Direction direction) {
    if (!ReadyToReadKanji(direction)) return;
    try {
        const std::size_t unread = TranslateJapanese(direction);
        browser_->Navigate(ResultPagePath());
        blnTranslated = true;
        txtS->setFocus();
        TellUnreadKanji(unread);
        TellWritingOutcome();
    } catch (const ProgramClosing&) {
    } catch (...) {
        Beep();
        MessageBox(kFileErrorText, 16, kErrorTitle);
    }
}

void frmMain::TranslateFile(Direction direction) {
    if (!ReadyToReadKanji(direction)) return;
    cd_.Flags = kHideReadOnly | kPathMustExist;
    cd_.DialogTitle = QStringLiteral("テキストファイルの翻訳");
    cd_.InitDir = dialogFolder_;
    cd_.Filter = QStringLiteral("テキストファイル(*.html,*.htm,*.txt)|*.html;*.htm;*.txt");

    // Stage 1: choose and read the file; a failure, a cancel included, beeps and ends.
    try {
        cd_.CancelError = true;
        cd_.ShowOpen();
    } catch (...) {
        Beep();
        return;
    }
    std::optional<LoadedText> file = ReadSourceFile(QFile::encodeName(cd_.FileName), false);
    if (!file) return;

    // Stage 2: translate it.
    try {
        ShowSourceFile(std::move(*file));
        const std::size_t unread = TranslateJapanese(direction);
        Beep();
        browser_->Navigate(ResultPagePath());
        blnTranslated = true;
        TellUnreadKanji(unread);
        TellWritingOutcome();
    } catch (const ProgramClosing&) {
    } catch (...) {
        Beep();
        MessageBox(kFileErrorText, 16, kErrorTitle);
    }
}

// Read and decoded on a thread of its own while the window's events go on (a large file
// takes tens of milliseconds), with the input locked as a run locks it. The thread owns what
// it shares with the window (the promise's state), so the window can leave a read that
// blocks: cancelled by the user once it has shown that it is still reading, or the program
// closing, which leaves it and says nothing. A failure or a cancel unlocks the input again
// and beeps. Any of these gives no text.
std::optional<LoadedText> frmMain::ReadSourceFile(const QByteArray& fileName, bool tellWhy) {
    const std::string name = fileName.toStdString();
    const std::uint64_t most = maxFileBytes_;
    std::promise<LoadedText> promise;
    std::future<LoadedText> loading = promise.get_future();
    ++readsUnderWay;
    try {
        std::thread([reader = reader_, name, most, promise = std::move(promise)]() mutable {
            try {
                promise.set_value(reader(name, most));
            } catch (...) {
                promise.set_exception(std::current_exception());
            }
            --readsUnderWay;
        }).detach();
    } catch (...) {
        --readsUnderWay;
        Beep();
        return std::nullopt;
    }

    SetInputLocked(*access_, true);
    EventPump pump(*access_);
    bool cancelled = false;
    QPointer<QProgressDialog> still;
    // Gone with the read, however it ends; a window closing deletes it with its children.
    struct Closer {
        QPointer<QProgressDialog>& dialog;
        ~Closer() { delete dialog.data(); }
    } closer{still};
    const auto started = std::chrono::steady_clock::now();
    try {
        while (!cancelled && loading.wait_for(EventPump::kInterval / 4) != std::future_status::ready) {
            pump.RunIfDue();
            if (!still && !cancelled && std::chrono::steady_clock::now() - started >= stillReadingAfter_) {
                still = new QProgressDialog(this);
                still->setObjectName(QStringLiteral("dlgReading"));
                still->setWindowTitle(kAppTitle);
                still->setLabelText(QStringLiteral("ファイルを読み込んでいます\n") + ShownName(fileName));
                still->setCancelButtonText(QStringLiteral("キャンセル"));
                still->setRange(0, 0);  // no end to show: a read that blocks tells nothing
                still->setAutoClose(false);
                still->setAutoReset(false);
                still->setMinimumDuration(0);
                // Not modal: the window must stay closable whatever the read does.
                still->setWindowModality(Qt::NonModal);
                connect(still, &QProgressDialog::canceled, this, [&cancelled] { cancelled = true; });
                connect(still, &QDialog::rejected, this, [&cancelled] { cancelled = true; });
                still->show();
            }
        }
    } catch (const ProgramClosing&) {
        return std::nullopt;
    }
    delete still.data();
    SetInputLocked(*access_, false);
    if (cancelled) {
        Beep();
        return std::nullopt;
    }
    try {
        return loading.get();
    } catch (...) {
        Beep();
        if (tellWhy) MessageBox(ReadFailureText(fileName, most, std::current_exception()), 48, kAppTitle);
        return std::nullopt;
    }
}

// Bytes that did not decode are told once the text is in the box, so that the user sees what
// became of them.
void frmMain::ShowSourceFile(LoadedText file) {
    txtS->SetText(FromU16(file.text));
    file.text = {};
    if (file.bad_bytes > 0) {
        const auto encodingName = text::EncodingName(file.encoding);
        const QString name =
            file.encoding == text::Encoding::Cp932
                ? QStringLiteral("Shift_JIS")
                : QString::fromLatin1(encodingName.data(), static_cast<qsizetype>(encodingName.size()));
        MessageBox(QStringLiteral("ファイルを%1として読みました。読めないバイト %2 個を置き換えました。")
                       .arg(name)
                       .arg(static_cast<qulonglong>(file.bad_bytes)),
                   48, QStringLiteral("ソリナ語←→日本語"));
    }
}

void frmMain::OpenSourceFile(const QString& path) { OpenSourceFileBytes(QFile::encodeName(path)); }

void frmMain::OpenSourceFileBytes(const QByteArray& fileName) {
    if (!txtS->isEnabled()) {  // locked by a run
        Beep();
        return;
    }
    std::optional<LoadedText> file = ReadSourceFile(fileName, true);
    if (!file) return;
    try {
        ShowSourceFile(std::move(*file));
        txtS->setFocus();
    } catch (...) {
        Beep();
        MessageBox(kFileErrorText, 16, kErrorTitle);
    }
}

// Web page commands ----------------------------------------------------------------------

void frmMain::mnuWEBAtoJ_Click() { RunWeb(Direction::AtoJ); }
void frmMain::mnuWEBJtoA_Click() { RunWeb(Direction::JtoA); }

void frmMain::RunWeb(Direction direction) {
    try {
        web::RunWebCommand(*webHost_, direction);
    } catch (const ProgramClosing&) {
    }
}

// Saving and copying ---------------------------------------------------------------------

bool frmMain::GuardTranslated() {
    if (blnTranslated) return true;
    Beep();
    MessageBox(kNotTranslatedText, 48, kErrorTitle);
    return false;
}

void frmMain::SaveSucceeded() {
    Beep();
    MessageBox(QStringLiteral("翻訳結果を保存しました"), 0, QString());
    Beep();
}

namespace {

// Writes through a temporary file that replaces the target only once it is complete, so a
// failed save leaves an existing file as it was and nothing half-written behind.
void SaveBytes(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw IoError("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
}

}  // namespace

// The dialog of one of the two save commands, then the bytes written to the chosen file;
// any failure from the dialog on, a cancel included, beeps once and says nothing.
void frmMain::SaveResult(const QString& title, const QString& filter, const std::function<QByteArray()>& bytes) {
    cd_.Flags = kOverwritePrompt | kHideReadOnly | kPathMustExist;
    cd_.DialogTitle = title;
    cd_.InitDir = dialogFolder_;
    cd_.Filter = filter;
    try {
        cd_.CancelError = true;
        cd_.ShowSave();
        SaveBytes(cd_.FileName, bytes());
    } catch (...) {
        Beep();
        return;
    }
    SaveSucceeded();
}

void frmMain::mnuPrintHTML_Click() {
    if (!GuardTranslated()) return;
    SaveResult(QStringLiteral("HTMLファイルの保存"), QStringLiteral("HTMLファイル(*.html,*.htm)|*.html;*.htm"), [this] {
        QFile page(ResultPagePath());
        if (!page.open(QIODevice::ReadOnly)) throw IoError("cannot read " + ResultPagePath().toStdString());
        QByteArray bytes = page.readAll();
        if (page.error() != QFileDevice::NoError) throw IoError("cannot read " + ResultPagePath().toStdString());
        return bytes;
    });
}

void frmMain::mnuPrintTEXT_Click() {
    if (!GuardTranslated()) return;
    // The time is the command's, however long the dialog then stays open.
    const QString report =
        ComposeReport(SourceText(), FromU16(strResult), FormatReportTime(LocalDateTime(clock_.Now())));
    SaveResult(QStringLiteral("テキストファイルの保存"), QStringLiteral("テキストファイル(*.txt)|*.txt"),
               [&report] { return EncodeReport(report); });
}

void frmMain::mnuPrintCopy_Click() {
    if (!GuardTranslated()) return;
    platform_.clipboard->Clear();
    platform_.clipboard->SetText(FromU16(strResult));
    Beep();
}

}  // namespace sorina::window
