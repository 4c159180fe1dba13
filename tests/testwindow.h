#pragma once
// For widget tests: the main window as the program opens it.
#include "app/Unit_app.h"
#include "browser/pdm_main.h"

#include <QApplication>
#include <QtTest/QtTest>
#include <memory>

// Prepares the program folder, shows the main window and waits until its
// start-up sequence has run.
inline std::unique_ptr<Tfrmmain> openMainWindow()
{
    if (!startup::prepareProgramFolder())
        qWarning("program folder not ready");
    std::unique_ptr<Tfrmmain> w(new Tfrmmain);
    w->show();
    if (!QTest::qWaitFor([&w] { return w->activationDone() && !QApplication::activeModalWidget(); }, 10000))
        qWarning("start-up sequence did not finish");
    return w;
}
