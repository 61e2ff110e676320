// While the window's conversion to written Japanese runs, Esc in the window and closing the
// window cancel it (the user then gets the kana result) instead of doing what they would.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "window/writing_run.h"

namespace sorina::window {

class CancelOnEscOrClose final : public QObject {
public:
    // Watches the whole application for as long as it lives: the key goes to whichever of
    // the window's widgets has the focus, the pane's included.
    CancelOnEscOrClose(QWidget* window, WritingCancel& cancel);
    ~CancelOnEscOrClose() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    WritingCancel& cancel_;
};

}  // namespace sorina::window
