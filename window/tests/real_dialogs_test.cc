// The real dialogs: Qt's file dialog driven through its name field, message and input boxes.
#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include "window/testing/test_main.h"
#include "window/tests/window_fixture.h"

using namespace sorina;
using namespace sorina::window;
using namespace sorina::window::testing;

namespace {

// Runs f on the modal dialog of type T once it is open.
template <typename T>
void WhenOpen(std::function<void(T*)> f) {
    // The dialogs run their own event loop and block the caller, so a test has to call this before
    // the call that opens the dialog. The timer then fires inside that nested loop.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, f] {
        // A tick that finds no modal widget, or one of another type, changes nothing, and the next
        // tick looks again.
        if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Stopping comes before f because f may itself open a nested loop, as the refused file
            // name does below. A timer still running there could find the same dialog and call f
            // twice. Deletion is deferred since this code runs inside the timer's own signal.
            timer->stop();
            timer->deleteLater();
            f(d);
        }
    });
    timer->start(20);
}

}  // namespace

class RealDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void realFileDialogOpensAFile();
    void messageBoxes_data();
    void messageBoxes();
    void inputBox();
};

void RealDialogsTest::messageBoxes_data() {
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("shownTitle");
    QTest::newRow("0 without a title shows the application's")
        << 0 << QString() << int(QMessageBox::NoIcon) << QStringLiteral("ソリナ語←→日本語");
    QTest::newRow("16 stop") << 16 << QStringLiteral("エラー") << int(QMessageBox::Critical)
                             << QStringLiteral("エラー");
    QTest::newRow("48 exclamation") << 48 << QStringLiteral("エラー") << int(QMessageBox::Warning)
                                    << QStringLiteral("エラー");
    QTest::newRow("64 information") << 64 << QStringLiteral("error") << int(QMessageBox::Information)
                                    << QStringLiteral("error");
}

void RealDialogsTest::messageBoxes() {
    QFETCH(int, style);
    QFETCH(QString, title);
    QFETCH(int, icon);
    QFETCH(QString, shownTitle);
    QtPlatform qt;
    QString seenTitle, seenText;
    // No QMessageBox icon has the value -1, while NoIcon is 0, so a box that was never seen cannot
    // pass the row that expects NoIcon.
    int seenIcon = -1;
    QList<QAbstractButton*> buttons;
    // The values are taken while the box is open. Afterwards only the number of buttons is used,
    // not the pointers, which belong to the box.
    WhenOpen<QMessageBox>([&](QMessageBox* box) {
        seenTitle = box->windowTitle();
        seenText = box->text();
        seenIcon = box->icon();
        buttons = box->buttons();
        box->accept();
    });
    qt.Get().messages->Show(nullptr, QStringLiteral("翻訳結果を保存しました"), style, title);
    QCOMPARE(seenTitle, shownTitle);
    QCOMPARE(seenText, QStringLiteral("翻訳結果を保存しました"));
    QCOMPARE(seenIcon, icon);
    QCOMPARE(buttons.size(), 1);
}

void RealDialogsTest::inputBox() {
    QtPlatform qt;
    QString seenTitle;
    WhenOpen<QInputDialog>([&](QInputDialog* d) {
        seenTitle = d->windowTitle();
        // The default text given to Ask is what the field shows at first. Replacing it then shows
        // that Ask returns the edited text.
        QCOMPARE(d->textValue(), QStringLiteral("https://example.org/"));
        d->setTextValue(QStringLiteral("https://example.org/ja"));
        d->accept();
    });
    QCOMPARE(qt.Get().input->Ask(nullptr, QStringLiteral("URL"), QString(), QStringLiteral("https://example.org/")),
             QStringLiteral("https://example.org/ja"));
    // Ask was given an empty title, and the dialog shows the application's name instead, as
    // message boxes do.
    QCOMPARE(seenTitle, QStringLiteral("ソリナ語←→日本語"));
    // Rejecting gives an empty string rather than the default text. QCOMPARE treats a null and an
    // empty QString as equal, so either passes.
    WhenOpen<QInputDialog>([](QInputDialog* d) { d->reject(); });
    QCOMPARE(qt.Get().input->Ask(nullptr, QStringLiteral("URL"), QStringLiteral("t"),
                                 QStringLiteral("https://example.org/")),
             QString());
}

void RealDialogsTest::realFileDialogOpensAFile() {
    WindowUnderTest t;
    QtPlatform qt;
    // Everything but the file dialogs stays scripted, so the beeps still land in the journal while
    // the dialog is Qt's own.
    Platform mixed = t.platform.Get();
    mixed.fileDialogs = qt.Get().fileDialogs;
    frmMain window(mixed, t.folder.path(), t.clock);
    window.show();
    const QString file = t.Path(QStringLiteral("chosen.txt"));
    // The file has no line break at its end, yet the window's text is expected to end with CR LF.
    QVERIFY(WriteBytes(file, "\x82\xa0\x82\xa2"));

    QString title;
    QStringList filters;
    bool warned = false;
    WhenOpen<QFileDialog>([&](QFileDialog* d) {
        title = d->windowTitle();
        filters = d->nameFilters();
        // This is the object name of the name field inside Qt's own dialog widget.
        auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        // A name in a folder that does not exist is refused with a warning; the dialog stays.
        name->setText(t.Path(QStringLiteral("nofolder/x.txt")));
        // This has to be set before accept is invoked, because the warning opens inside that call.
        WhenOpen<QMessageBox>([&, d, name](QMessageBox* box) {
            warned = true;
            box->accept();
            // The second try waits for the event loop so that the warning can close first. Accept
            // is invoked by name because it is protected in QFileDialog.
            QTimer::singleShot(0, d, [d, name, &file] {
                name->setText(file);
                QMetaObject::invokeMethod(d, "accept");
            });
        });
        QMetaObject::invokeMethod(d, "accept");
    });
    // The count of two beeps at the end covers the command alone.
    t.platform.journal.clear();
    window.findChild<QAction*>(QStringLiteral("mnuFileJtoA"))->trigger();

    QCOMPARE(title, QStringLiteral("テキストファイルの翻訳"));
    QCOMPARE(filters, QStringList{QStringLiteral("テキストファイル(*.html,*.htm,*.txt) (*.html *.htm *.txt)")});
    QVERIFY(warned);
    QCOMPARE(window.CD().FileName, file);
    QCOMPARE(window.SourceText(), QStringLiteral("あい\r\n"));
    QVERIFY(window.Translated());
    QCOMPARE(t.platform.Beeps(), 2);
}

SORINA_WINDOW_TEST_MAIN(RealDialogsTest)
#include "real_dialogs_test.moc"
