/*
 * Builds a ReadersWindow over the TempStation's connection and replaces its message boxes. The
 * error handler appends each message to `errors`. The confirm handler records each question in
 * `questions` and returns whatever `answer` holds at that moment, so a test sets `answer` before
 * the action that asks. The helpers find controls by objectName, seed PREADER rows through SQL,
 * and drive tabs, buttons, grid cells and statement choices with simulated mouse and key events.
 * Looping tests call makeWindow() again for each case to start from a fresh window.
 */
#pragma once

// The reader definitions window over a temporary station database, with its error and
// confirmation boxes answered by the test: shared by the window's test files.
#include "tempstation.h"

#include <memoedit.h>
#include <readerdefinitionsmodel.h>
#include <readergrid.h>
#include <readerswindow.h>

#include <QApplication>
#include <QCheckBox>
#include <QDataWidgetMapper>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>

using State = ReaderDefinitionsModel::State;

// The window on a temporary embedded database. Message boxes are answered by the test:
// errors are collected, confirmations are recorded and answered with `answer`.
class ReadersWindowTest : public ::testing::Test {
protected:
    TempStation station;
    std::unique_ptr<ReadersWindow> window;
    QStringList errors;
    QList<ReadersWindow::Confirmation> questions;
    // Defaults to Cancel, so an unplanned confirmation declines instead of carrying out the
    // action.
    QMessageBox::StandardButton answer = QMessageBox::Cancel;

    void SetUp() override { window = makeWindow(); }

    std::unique_ptr<ReadersWindow> makeWindow()
    {
        auto made = std::make_unique<ReadersWindow>(station.connection);
        // Both handlers capture the fixture through `this`, so `answer` is read when each question
        // is asked, not when the window is made.
        made->setErrorHandler([this](const QString& message) { errors << message; });
        made->setConfirmHandler([this](const ReadersWindow::Confirmation& question) {
            questions << question;
            return answer;
        });
        return made;
    }

    // A control of the window by its objectName.
    template <class T = QWidget> T* control(const QString& name)
    {
        T* found = window->findChild<T*>(name);
        // A missing name is a non-fatal failure, and null is still returned; chooseStatement and
        // the ruler test assert on the result before using it.
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    ReaderDefinitionsModel& data() { return *control<ReaderDefinitionsModel>("tPReader"); }

    // Appends a PREADER row; `extra` names further columns with their SQL values.
    void addReader(int rid, const QString& depkodu, const QString& gc,
        const QString& extraColumns = {}, const QString& extraValues = {})
    {
        // The chained arg calls each fill the lowest remaining placeholder, so %1 takes the column
        // list first. addReader(3, "X", "C", "CKONTROL", "1") gives "INSERT INTO PREADER (RID,
        // DEPKODU, GC, CKONTROL) VALUES (3, 'X', 'C', 1)". Without extras, both lists stay empty
        // and no comma is added.
        station.exec(
            QStringLiteral("INSERT INTO PREADER (RID, DEPKODU, GC%1) VALUES (%2, '%3', '%4'%5)")
                .arg(extraColumns.isEmpty() ? QString() : QStringLiteral(", ") + extraColumns)
                .arg(rid)
                .arg(depkodu, gc,
                    extraValues.isEmpty() ? QString() : QStringLiteral(", ") + extraValues));
    }

    void addReaders(int count)
    {
        // Reader i gets DEPKODU "Di", with odd RIDs 'G' and even RIDs 'C'. For count 2 the table
        // holds 1/D1/G and 2/D2/C, which the tests' "1D1" and "2D2" expectations rely on.
        for (int i = 1; i <= count; ++i)
            addReader(
                i, QStringLiteral("D%1").arg(i), i % 2 ? QStringLiteral("G") : QStringLiteral("C"));
    }

    QStringList db(const QString& sql) { return station.column(sql); }
    // Yields 0 if the query returns no row, because QStringList::value falls back to an empty
    // string.
    int dbCount() { return db(QStringLiteral("SELECT COUNT(*) FROM PREADER")).value(0).toInt(); }

    void show()
    {
        window->show();
        // Lets the window finish showing before the test inspects or clicks it.
        QApplication::processEvents();
    }

    void clickTab(QWidget* page)
    {
        QTabBar* bar = control<QTabWidget>("PC")->tabBar();
        // Clicks the tab's centre on the bar, not setCurrentIndex, so the window reacts as it
        // would to a user. The ASSERT below ends only this helper, not the calling test.
        QTest::mouseClick(bar, Qt::LeftButton, {},
            bar->tabRect(control<QTabWidget>("PC")->indexOf(page)).center());
        ASSERT_EQ(control<QTabWidget>("PC")->currentWidget(), page);
    }

    void press(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    int column(const char* name) { return data().fieldIndex(QLatin1String(name)); }

    QPoint cell(int row, const char* name)
    {
        return control<ReaderGrid>("DBG")->visualRect(data().index(row, column(name))).center();
    }

    void clickRow(int row, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(
            control<ReaderGrid>("DBG")->viewport(), Qt::LeftButton, modifiers, cell(row, "RID"));
    }

    // Goes to a cell, opens its in-place editor with F2 and types into it.
    void typeIntoCell(int row, const char* name, const QString& text)
    {
        control<ReaderGrid>("DBG")->setCurrentIndex(data().index(row, column(name)));
        ASSERT_EQ(control<ReaderGrid>("DBG")->currentIndex().row(), row);
        QTest::keyClick(control<ReaderGrid>("DBG"), Qt::Key_F2);
        QLineEdit* editor = nullptr;
        // An item view puts its in-place editor inside the viewport, so the visible QLineEdit
        // there is taken as the editor opened by F2; selectAll makes the typed text replace the
        // cell's value.
        for (QLineEdit* candidate :
            control<ReaderGrid>("DBG")->viewport()->findChildren<QLineEdit*>()) {
            if (candidate->isVisible())
                editor = candidate;
        }
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, text);
    }

    void retype(QLineEdit* edit, const QString& text)
    {
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    void chooseStatement(int k)
    {
        QRadioButton* item = control<QRadioButton>(QStringLiteral("rgSQLItem%1").arg(k));
        ASSERT_NE(item, nullptr);
        // Clicks near the left edge at mid-height, then checks that the window's statementNumber
        // follows the click.
        QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(8, item->height() / 2));
        ASSERT_EQ(window->statementNumber(), k);
    }
};
