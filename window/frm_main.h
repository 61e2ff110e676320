// The program's one window frmMain: its panes, menu tree, layout rules and closing, and the
// translate, save and copy commands.
#pragma once

#include <QMainWindow>
#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "engine/kana.h"
#include "engine/run.h"
#include "engine/textfile.h"
#include "window/common_dialog.h"
#include "window/layout_rules.h"
#include "window/platform.h"
#include "window/writing_run.h"

class QAction;
class QGroupBox;
class QLabel;
class QMenu;

namespace sorina::reading {
class KanjiReader;
}

namespace sorina::window {

class SourceBox;

// The start page address for a version, e.g. version:1.0.35 for 1.00.0035.
QString StartPageAddress(int major, int minor, int revision);

// The files a file command reads are capped here, well below what the process can hold.
inline constexpr std::uint64_t kMaxSourceFileBytes = 64ull << 20;

// How a file command reads its file, on a thread of its own: LoadTextFile unless a test says
// otherwise. It may block for good (a stalled network mount): the window does not wait on it.
using SourceFileReader = std::function<LoadedText(const std::string& fileName, std::uint64_t maxBytes)>;

// A read that has not finished by then shows that it is still reading, with a cancel button.
inline constexpr std::chrono::milliseconds kStillReadingAfter{2000};

// Reads of files still under way on their threads, cancelled or abandoned ones included.
int ReadsUnderWay();
// Called last when the window has closed and its working files and folder are gone: with a
// read still blocked, ends the process at once with status, as nothing could free its thread;
// otherwise returns and the program ends as usual.
void EndWithoutWaitingOnReads(int status);

class frmMain : public QMainWindow {
    Q_OBJECT
public:
    // appFolder holds the working files; clock times runs and the text report.
    frmMain(Platform platform, QString appFolder, const Clock& clock = SystemClock(), QWidget* parent = nullptr);
    ~frmMain() override;

    // Window access for the engine's runs.
    WindowAccess& Access();

    bool Translated() const { return blnTranslated; }
    // The dictionary folder the kanji mode loads (empty: the one MeCab's settings name), and
    // the one the loaded reader uses (empty while none is loaded).
    QString DictionaryFolder() const { return dictionaryFolder_; }
    QString DictionaryInUse() const;
    CommonDialog& CD() { return cd_; }
    PaneGeometry Geometry() const { return geom_; }
    void SetMaxSourceFileBytes(std::uint64_t bytes) { maxFileBytes_ = bytes; }
    QString ResultPagePath() const;
    QString WebPagePath() const;

    // Replaces the text of txtS, as a file or a web command does before its run.
    void SetSourceText(const QString& text);
    // The text of txtS as the commands read it.
    QString SourceText() const;
    // Reads a file into txtS as the file commands do, the same detection and the same failure
    // reaction, without translating; for a file given on the command line or dropped.
    // Refused, with a beep, while a run holds the input. A file that cannot be read is told
    // in a box, with its name and why.
    void OpenSourceFile(const QString& path);
    // The same for a name as the file system holds it, which need not be valid UTF-8.
    void OpenSourceFileBytes(const QByteArray& fileName);
    void SetSourceFileReader(SourceFileReader reader) { reader_ = std::move(reader); }
    void SetStillReadingDelay(std::chrono::milliseconds delay) { stillReadingAfter_ = delay; }
    // Where the file dialog starts until a file has been chosen; the application folder
    // unless told otherwise.
    void SetDialogFolder(const QString& folder) { dialogFolder_ = folder; }
    // How the kana-to-kanji mode gets its converter: Mozc unless a test says otherwise.
    void SetConverterStarter(ConverterStarter start);

public slots:
    void mnuHonyakuAtoJ_Click();
    void mnuHonyakuJtoA_Click();
    void mnuFileAtoJ_Click();
    void mnuFileJtoA_Click();
    void mnuWEBAtoJ_Click();
    void mnuWEBJtoA_Click();
    void mnuPrintHTML_Click();
    void mnuPrintTEXT_Click();
    void mnuPrintCopy_Click();
    void mnuHonyakuDictionary_Click();

signals:
    // The window has closed and the program is to end.
    void ended();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The engine's window access and the web commands' host: private adapters, defined
    // beside the commands in frm_main.cc.
    class EngineAccess;
    class WebHost;
    friend class EngineAccess;
    friend class WebHost;

    void CreateMenus();
    void Load();
    void RendererGone();
    void ApplyGeometry();
    void LayOut();
    void PlaceOnScreen();
    // A failure beeps, and with tellWhy says what happened in a box; a cancel beeps alone.
    std::optional<LoadedText> ReadSourceFile(const QByteArray& fileName, bool tellWhy);
    void ShowSourceFile(LoadedText file);
    void TranslateTyped(Direction direction);
    void TranslateFile(Direction direction);
    void RunWeb(Direction direction);
    bool GuardTranslated();
    void SaveSucceeded();
    void Beep();
    void MessageBox(const QString& text, int style, const QString& title);
    void Translate(Direction direction);
    // A Japanese-to-ソリナ語 command's run: with kanji read first when the menu entry is
    // checked. Returns the kanji left unread.
    std::size_t TranslateJapanese(Direction direction);
    // Loads the reader when the mode is on and it is not loaded yet; false, after telling
    // the user why, when it cannot be.
    bool ReadyToReadKanji(Direction direction);
    void TellUnreadKanji(std::size_t unread);
    // The ソリナ語-to-Japanese run with the kana written as Japanese, and the box told after
    // the page when the converter could not be had.
    void WriteKanaRun();
    void TellWritingOutcome();
    void SaveResult(const QString& title, const QString& filter, const std::function<QByteArray()>& bytes);
    // Enables or disables one of the controls a run locks.
    void SetControlEnabled(Lockable control, bool enabled);
    bool IsMenuShortcut(const QKeyEvent& key) const;

    Platform platform_;
    QString appFolder_;
    const Clock& clock_;
    std::unique_ptr<EngineAccess> access_;
    std::unique_ptr<WebHost> webHost_;
    std::unique_ptr<BrowserPane> browser_;
    CommonDialog cd_;
    std::uint64_t maxFileBytes_ = kMaxSourceFileBytes;
    SourceFileReader reader_;
    std::chrono::milliseconds stillReadingAfter_ = kStillReadingAfter;
    QString dialogFolder_;
    QSize laidOutFor_;
    bool framePlaced_ = false;  // placed again for the window manager's frame, if need be

    bool blnTranslated = false;
    bool closed_ = false;
    bool sourceHadFocus_ = false;
    PaneGeometry geom_ = kInitialGeometry;
    // Made when the kanji mode is first used: MeCab stays unloaded until then.
    std::unique_ptr<reading::KanjiReader> kanjiReader_;
    // Chosen in the menu and kept in the user's settings.
    QString dictionaryFolder_;
    QString dictionaryInUse_;
    // Made when the kana mode is first used; the converter starts then.
    std::unique_ptr<KanaWriter> kanaWriter_;
    ConverterStarter converterStarter_;
    WritingCancel writingCancel_;
    WritingOutcome writingOutcome_;

    QGroupBox* Frame1;
    QGroupBox* Frame2;
    SourceBox* txtS;
    QWidget* WB;
    QLabel* lblDQ;
    QLabel* lblPrint;

    QMenu* mnuHonyaku;
    QAction* mnuHonyakuAtoJ;
    QAction* mnuHonyakuJtoA;
    QMenu* mnuHonyakuFile;
    QAction* mnuFileAtoJ;
    QAction* mnuFileJtoA;
    QMenu* mnuWEB;
    QAction* mnuWEBAtoJ;
    QAction* mnuWEBJtoA;
    QAction* mnuHonyakuKanji;
    QAction* mnuHonyakuDictionary;
    QAction* mnuHonyakuWrite;
    QMenu* mnuPrintTo;
    QAction* mnuPrintHTML;
    QAction* mnuPrintTEXT;
    QAction* mnuPrintCopy;
};

}  // namespace sorina::window
