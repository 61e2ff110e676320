// The main of a window test: what the web engine needs before the application object, then
// the application and the test object.
#pragma once

#include <QApplication>
#include <QTest>

#include "window/app_startup.h"

#define SORINA_WINDOW_TEST_MAIN(TestObject)      \
    int main(int argc, char** argv) {            \
        sorina::window::PrepareApplication();    \
        QApplication app(argc, argv);            \
        app.setAttribute(Qt::AA_Use96Dpi, true); \
        TestObject tc;                           \
        QTEST_SET_MAIN_SOURCE_PATH               \
        return QTest::qExec(&tc, argc, argv);    \
    }
