// What the window tests share: a window on scripted platform pieces, in a folder of its own.
#pragma once

#include <QAction>
#include <QFile>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>

#include "web/qt_text.h"
#include "window/frm_main.h"
#include "window/testing/scripted_platform.h"

namespace sorina::window::testing {

class FixedClock final : public Clock {
public:
    explicit FixedClock(LocalSeconds t) : now(t) {}
    LocalSeconds Now() const override { return now; }
    LocalSeconds now;
};

using sorina::FromU16;
using sorina::ToU16;

inline QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

inline bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// One window per test: a fresh folder, fresh doubles, shown and active.
struct WindowUnderTest {
    explicit WindowUnderTest(bool realClipboard = false, bool realBrowser = false, LocalSeconds now = 1700000000)
        : clock(now) {
        platform.realClipboard = realClipboard;
        platform.realBrowser = realBrowser;
        window = std::make_unique<frmMain>(platform.Get(), folder.path(), clock);
        window->show();
        window->activateWindow();
        (void)QTest::qWaitForWindowActive(window.get());
    }

    template <typename T = QWidget>
    T* Child(const char* name) const {
        return window->findChild<T*>(QString::fromLatin1(name));
    }

    QString Path(const QString& name) const { return folder.filePath(name); }

    // Chooses a menu entry, as its click or shortcut would.
    void Trigger(const char* entry) const {
        QAction* a = Child<QAction>(entry);
        QVERIFY2(a, entry);
        a->trigger();
    }

    QTemporaryDir folder;
    ScriptedPlatform platform;
    FixedClock clock;
    std::unique_ptr<frmMain> window;
};

}  // namespace sorina::window::testing
