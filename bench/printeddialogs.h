#pragma once

#include <mainwindow.h>

#include <cstdio>

// A benchmark has nobody to close a message box: the station's messages and errors (a new
// database's notice among them) become lines on standard error.
inline MainWindow::Dialogs printedDialogs()
{
    MainWindow::Dialogs dialogs;
    dialogs.showMessage
        = [](const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); };
    dialogs.showError = dialogs.showMessage;
    return dialogs;
}
