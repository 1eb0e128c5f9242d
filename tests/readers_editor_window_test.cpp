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

namespace {

using State = ReaderDefinitionsModel::State;

// The window on a temporary embedded database. Message boxes are answered by the test:
// errors are collected, confirmations are recorded and answered with `answer`.
class ReadersWindowTest : public ::testing::Test {
protected:
    TempStation station;
    std::unique_ptr<ReadersWindow> window;
    QStringList errors;
    QList<ReadersWindow::Confirmation> questions;
    QMessageBox::StandardButton answer = QMessageBox::Cancel;

    void SetUp() override { window = makeWindow(); }

    std::unique_ptr<ReadersWindow> makeWindow()
    {
        auto made = std::make_unique<ReadersWindow>(station.connection);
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
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    ReaderDefinitionsModel& data() { return *control<ReaderDefinitionsModel>("tPReader"); }

    // Appends a PREADER row; `extra` names further columns with their SQL values.
    void addReader(int rid, const QString& depkodu, const QString& gc,
        const QString& extraColumns = {}, const QString& extraValues = {})
    {
        station.exec(
            QStringLiteral("INSERT INTO PREADER (RID, DEPKODU, GC%1) VALUES (%2, '%3', '%4'%5)")
                .arg(extraColumns.isEmpty() ? QString() : QStringLiteral(", ") + extraColumns)
                .arg(rid)
                .arg(depkodu, gc,
                    extraValues.isEmpty() ? QString() : QStringLiteral(", ") + extraValues));
    }

    void addReaders(int count)
    {
        for (int i = 1; i <= count; ++i)
            addReader(
                i, QStringLiteral("D%1").arg(i), i % 2 ? QStringLiteral("G") : QStringLiteral("C"));
    }

    QStringList db(const QString& sql) { return station.column(sql); }
    int dbCount() { return db(QStringLiteral("SELECT COUNT(*) FROM PREADER")).value(0).toInt(); }

    void show()
    {
        window->show();
        QApplication::processEvents();
    }

    void clickTab(QWidget* page)
    {
        QTabBar* bar = control<QTabWidget>("PC")->tabBar();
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
        QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(8, item->height() / 2));
        ASSERT_EQ(window->statementNumber(), k);
    }
};

TEST_F(ReadersWindowTest, FirstShowingOpensOnTheRecordPageWithTheFirstRowAndStatementOne)
{
    // The first row is the first the database returns, not the lowest RID.
    addReader(5, QStringLiteral("HAVUZ"), QStringLiteral("G"),
        QStringLiteral("CKONTROL, SQL1, MSG1, KAYITDONSUN1, SQL2"),
        QStringLiteral(
            "1, 'SELECT 1 FROM GIRISKART', 'Kart' || char(13, 10) || 'yok', 1, 'second'"));
    addReader(2, QStringLiteral("SPA"), QStringLiteral("C"), QStringLiteral("CKONTROL, SQL1"),
        QStringLiteral("0, 'other'"));

    EXPECT_EQ(control<QTabWidget>("PC")->currentWidget(), control("TSR"));
    EXPECT_TRUE(control<QRadioButton>(QStringLiteral("rgSQLItem%1").arg(1))->isChecked());
    show();

    EXPECT_EQ(data().selectStatement(), QStringLiteral("SELECT * FROM PREADER"));
    EXPECT_EQ(control<QTabWidget>("PC")->currentWidget(), control("TSR"));
    EXPECT_EQ(data().state(), State::Browse);
    EXPECT_EQ(data().currentRow(), 0);
    EXPECT_EQ(control<QLineEdit>("DBEdit1")->text(), QStringLiteral("5"));
    EXPECT_EQ(control<QLineEdit>("DBEdit2")->text(), QStringLiteral("HAVUZ"));
    EXPECT_TRUE(control<QCheckBox>("DBCheckBox1")->isChecked());
    EXPECT_EQ(control<MemoEdit>("mmSQL")->toPlainText(), QStringLiteral("SELECT 1 FROM GIRISKART"));
    EXPECT_EQ(control<MemoEdit>("mmMSG")->toPlainText(), QStringLiteral("Kart\nyok"));
    EXPECT_TRUE(control<QCheckBox>("mmTAc")->isChecked());
    EXPECT_EQ(control<QDataWidgetMapper>("dsPReader")->mappedSection(control<MemoEdit>("mmSQL")),
        column("SQL1"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    // The list shows the rows in the same order, with five columns.
    const QHeaderView* header = control<ReaderGrid>("DBG")->horizontalHeader();
    const char* shown[] = { "ID", "RID", "DEPKODU", "GC", "CKONTROL" };
    for (int visual = 0; visual < 5; ++visual) {
        SCOPED_TRACE(shown[visual]);
        const int c = column(shown[visual]);
        EXPECT_EQ(header->visualIndex(c), visual);
        EXPECT_FALSE(control<ReaderGrid>("DBG")->isColumnHidden(c));
        EXPECT_EQ(data().headerData(c, Qt::Horizontal).toString(), QLatin1String(shown[visual]));
    }
    EXPECT_EQ(header->count() - header->hiddenSectionCount(), 5);
    EXPECT_EQ(control<ReaderGrid>("DBG")->columnWidth(column("DEPKODU")), 102);
    EXPECT_EQ(data().index(1, column("RID")).data().toInt(), 2);
}

TEST_F(ReadersWindowTest, EkleOnTheListPageAddsAnEmptyRowAndStaysThere)
{
    addReaders(2);
    show();
    clickTab(control("TSG"));
    press(control<QPushButton>("NewRec"));

    EXPECT_EQ(control<QTabWidget>("PC")->currentWidget(), control("TSG"));
    EXPECT_EQ(data().rowCount(), 3);
    EXPECT_EQ(data().state(), State::Insert);
    EXPECT_EQ(data().currentRow(), 2);
    EXPECT_EQ(control<ReaderGrid>("DBG")->currentIndex().row(), 2);
    EXPECT_TRUE(data().fieldValue(QStringLiteral("RID")).isNull());
    EXPECT_EQ(control<QLineEdit>("DBEdit1")->text(), QString());
    EXPECT_EQ(dbCount(), 2);
}

TEST_F(ReadersWindowTest, LeavingANewRowDropsItWhenUntouchedAndSavesItWhenTyped)
{
    addReaders(2);
    show();
    clickTab(control("TSG"));

    press(control<QPushButton>("NewRec"));
    clickRow(0);
    EXPECT_EQ(data().rowCount(), 2);
    EXPECT_EQ(data().state(), State::Browse);
    EXPECT_EQ(data().currentRow(), 0);
    EXPECT_EQ(dbCount(), 2);

    // Pressing "Ekle" twice leaves one new row, not two.
    press(control<QPushButton>("NewRec"));
    press(control<QPushButton>("NewRec"));
    EXPECT_EQ(data().rowCount(), 3);

    typeIntoCell(2, "RID", QStringLiteral("77"));
    typeIntoCell(2, "GC", QStringLiteral("G"));
    EXPECT_EQ(dbCount(), 2);
    clickRow(1);
    EXPECT_EQ(data().state(), State::Browse);
    EXPECT_EQ(data().currentRow(), 1);
    EXPECT_EQ(db(QStringLiteral("SELECT RID || GC FROM PREADER WHERE RID = 77")),
        QStringList { QStringLiteral("77G") });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(ReadersWindowTest, SilAsksOnAFilledTableAndOnlyYesDeletes)
{
    // Empty table: no question, nothing happens.
    show();
    clickTab(control("TSG"));
    press(control<QPushButton>("DeleteRec"));
    EXPECT_TRUE(questions.isEmpty());
    // "Yenile" with nothing to edit starts a new row instead.
    press(control<QPushButton>("EditRec"));
    EXPECT_EQ(control<QTabWidget>("PC")->currentWidget(), control("TSR"));
    EXPECT_EQ(data().state(), State::Insert);
    EXPECT_TRUE(control<QLineEdit>("DBEdit1")->isEnabled());

    addReaders(3);
    window = makeWindow();
    show();
    clickTab(control("TSG"));
    clickRow(1);
    for (QMessageBox::StandardButton kept : { QMessageBox::No, QMessageBox::Cancel }) {
        answer = kept;
        press(control<QPushButton>("DeleteRec"));
        EXPECT_EQ(dbCount(), 3);
        EXPECT_EQ(data().rowCount(), 3);
    }
    ASSERT_EQ(questions.size(), 2);
    EXPECT_EQ(questions[0].title, QStringLiteral("Confirm"));
    EXPECT_EQ(questions[0].text, QStringLiteral("Emin misiniz?"));
    EXPECT_EQ(questions[0].buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);

    answer = QMessageBox::Yes;
    press(control<QPushButton>("DeleteRec"));
    EXPECT_EQ(db(QStringLiteral("SELECT RID FROM PREADER")),
        (QStringList { QStringLiteral("1"), QStringLiteral("3") }));
    EXPECT_EQ(data().rowCount(), 2);
    EXPECT_EQ(control<QLineEdit>("DBEdit1")->text(), QStringLiteral("3"));
}

TEST_F(ReadersWindowTest, TheDefaultConfirmationOffersTheNamedButtons)
{
    addReaders(1);
    window = std::make_unique<ReadersWindow>(station.connection);
    show();
    clickTab(control("TSG"));
    QStringList seen;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen << box->windowTitle() << box->text();
        for (QAbstractButton* button : box->buttons())
            seen << button->text();
        box->button(QMessageBox::No)->click();
    });
    press(control<QPushButton>("DeleteRec"));
    ASSERT_EQ(seen.size(), 5);
    EXPECT_EQ(seen.mid(0, 2), (QStringList { "Confirm", "Emin misiniz?" }));
    QStringList buttons = seen.mid(2);
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList { "&No", "&Yes", "Cancel" }));
    EXPECT_EQ(dbCount(), 1);
}

TEST_F(ReadersWindowTest, KaydetWhileBrowsingReturnsToTheListAndWritesNothing)
{
    // A row of NULLs: showing and saving an untouched row must not turn them into texts.
    station.exec(QStringLiteral("INSERT INTO PREADER (RID) VALUES (1)"));
    show();
    press(control<QPushButton>("BtnKaydet"));

    EXPECT_EQ(control<QTabWidget>("PC")->currentWidget(), control("TSG"));
    EXPECT_EQ(data().state(), State::Browse);
    EXPECT_EQ(
        db(QStringLiteral("SELECT COUNT(*) FROM PREADER WHERE DEPKODU IS NULL AND CKONTROL IS NULL "
                          "AND SQL1 IS NULL AND MSG1 IS NULL AND KAYITDONSUN1 IS NULL")),
        QStringList { QStringLiteral("1") });
    EXPECT_EQ(dbCount(), 1);
}

TEST_F(ReadersWindowTest, EachStatementItemBindsItsThreeColumns)
{
    QStringList columns, values;
    for (int k = 1; k <= 10; ++k) {
        columns << QStringLiteral("SQL%1").arg(k) << QStringLiteral("MSG%1").arg(k)
                << QStringLiteral("KAYITDONSUN%1").arg(k);
        values << QStringLiteral("'S%1'").arg(k) << QStringLiteral("'M%1'").arg(k)
               << QString::number(k % 2);
    }
    addReader(1, QStringLiteral("A"), QStringLiteral("G"), columns.join(','), values.join(','));
    show();

    for (int k : { 10, 1, 2, 9, 3, 4, 5, 6, 7, 8 }) {
        SCOPED_TRACE(k);
        chooseStatement(k);
        EXPECT_EQ(control<MemoEdit>("mmSQL")->toPlainText(), QStringLiteral("S%1").arg(k));
        EXPECT_EQ(control<MemoEdit>("mmMSG")->toPlainText(), QStringLiteral("M%1").arg(k));
        EXPECT_EQ(control<QCheckBox>("mmTAc")->isChecked(), k % 2 == 1);
        EXPECT_EQ(
            control<QDataWidgetMapper>("dsPReader")->mappedSection(control<MemoEdit>("mmSQL")),
            column(qPrintable(QStringLiteral("SQL%1").arg(k))));
        EXPECT_EQ(
            control<QDataWidgetMapper>("dsPReader")->mappedSection(control<MemoEdit>("mmMSG")),
            column(qPrintable(QStringLiteral("MSG%1").arg(k))));
        EXPECT_EQ(
            control<QDataWidgetMapper>("dsPReader")->mappedSection(control<QCheckBox>("mmTAc")),
            column(qPrintable(QStringLiteral("KAYITDONSUN%1").arg(k))));
    }

    // Input for statement 10 goes to the columns of statement 10 only.
    chooseStatement(10);
    control<MemoEdit>("mmSQL")->selectAll();
    QTest::keyClicks(control<MemoEdit>("mmSQL"), QStringLiteral("SELECT 10"));
    QTest::mouseClick(control<QCheckBox>("mmTAc"), Qt::LeftButton, {},
        QPoint(6, control<QCheckBox>("mmTAc")->height() / 2));
    press(control<QPushButton>("BtnKaydet"));
    EXPECT_EQ(db(QStringLiteral("SELECT SQL10 || '/' || KAYITDONSUN10 || '/' || SQL1 || '/' || "
                                "KAYITDONSUN1 FROM PREADER")),
        QStringList { QStringLiteral("SELECT 10/1/S1/1") });
}

TEST_F(ReadersWindowTest, YenileThenKaydetWritesTheChosenRow)
{
    addReaders(3);
    show();
    clickTab(control("TSG"));
    clickRow(1);
    press(control<QPushButton>("EditRec"));
    EXPECT_EQ(control<QTabWidget>("PC")->currentWidget(), control("TSR"));
    EXPECT_EQ(data().state(), State::Edit);
    EXPECT_EQ(control<QLineEdit>("DBEdit1")->text(), QStringLiteral("2"));

    retype(control<QLineEdit>("DBEdit2"), QStringLiteral("SPA"));
    QTest::mouseClick(control<QCheckBox>("DBCheckBox1"), Qt::LeftButton, {},
        QPoint(6, control<QCheckBox>("DBCheckBox1")->height() / 2));
    QTest::keyClicks(control<MemoEdit>("mmMSG"), QStringLiteral("Hos"));
    QTest::keyClick(control<MemoEdit>("mmMSG"), Qt::Key_Return);
    QTest::keyClicks(control<MemoEdit>("mmMSG"), QStringLiteral("geldiniz"));
    press(control<QPushButton>("BtnKaydet"));

    EXPECT_EQ(control<QTabWidget>("PC")->currentWidget(), control("TSG"));
    EXPECT_EQ(data().state(), State::Browse);
    EXPECT_EQ(data().currentRow(), 1);
    // Lines are stored with CR LF between them, as the engine folds them.
    EXPECT_EQ(db(QStringLiteral("SELECT DEPKODU || '/' || CKONTROL || '/' || replace(MSG1, "
                                "char(13, 10), '|') FROM PREADER WHERE RID = 2")),
        QStringList { QStringLiteral("SPA/1/Hos|geldiniz") });
    EXPECT_EQ(db(QStringLiteral("SELECT DEPKODU FROM PREADER WHERE RID <> 2")),
        (QStringList { QStringLiteral("D1"), QStringLiteral("D3") }));
}

TEST_F(ReadersWindowTest, NavigatorMovesAndSavesAChangedRowOnTheWay)
{
    addReaders(3);
    show();
    EXPECT_FALSE(control<QToolButton>("nbPrior")->isEnabled());
    press(control<QToolButton>("nbNext"));
    EXPECT_EQ(control<QLineEdit>("DBEdit1")->text(), QStringLiteral("2"));

    // Typed but not yet handed to the row: the move saves it all the same.
    retype(control<QLineEdit>("DBEdit2"), QStringLiteral("NEW"));
    press(control<QToolButton>("nbLast"));
    EXPECT_EQ(control<QLineEdit>("DBEdit1")->text(), QStringLiteral("3"));
    EXPECT_FALSE(control<QToolButton>("nbNext")->isEnabled());
    EXPECT_EQ(db(QStringLiteral("SELECT DEPKODU FROM PREADER WHERE RID = 2")),
        QStringList { QStringLiteral("NEW") });

    press(control<QToolButton>("nbFirst"));
    EXPECT_EQ(control<QLineEdit>("DBEdit1")->text(), QStringLiteral("1"));
    EXPECT_EQ(data().state(), State::Browse);
}

TEST_F(ReadersWindowTest, SwitchingStatementsOrPagesKeepsInputPendingAndUnsaved)
{
    addReader(1, QStringLiteral("A"), QStringLiteral("G"), QStringLiteral("SQL1, SQL2"),
        QStringLiteral("'one', 'two'"));
    show();
    control<MemoEdit>("mmSQL")->selectAll();
    QTest::keyClicks(control<MemoEdit>("mmSQL"), QStringLiteral("changed"));
    chooseStatement(2);
    EXPECT_EQ(control<MemoEdit>("mmSQL")->toPlainText(), QStringLiteral("two"));
    clickTab(control("TSG"));
    clickTab(control("TSR"));
    chooseStatement(1);

    EXPECT_EQ(control<MemoEdit>("mmSQL")->toPlainText(), QStringLiteral("changed"));
    EXPECT_EQ(data().state(), State::Edit);
    EXPECT_EQ(
        db(QStringLiteral("SELECT SQL1 FROM PREADER")), QStringList { QStringLiteral("one") });
}

TEST_F(ReadersWindowTest, ClosingKeepsAPendingChangeOutOfTheDatabaseUntilItIsSaved)
{
    addReaders(2);
    show();
    retype(control<QLineEdit>("DBEdit2"), QStringLiteral("NEW"));
    chooseStatement(4);
    clickTab(control("TSG"));
    QTest::keyClick(control<ReaderGrid>("DBG"), Qt::Key_Escape); // "&Kapat"

    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->result(), QDialog::Accepted);
    // What the main window reloads after the close.
    EXPECT_EQ(db(QStringLiteral("SELECT DEPKODU FROM PREADER ORDER BY RID")),
        (QStringList { QStringLiteral("D1"), QStringLiteral("D2") }));

    show();
    EXPECT_EQ(control<QTabWidget>("PC")->currentWidget(), control("TSG"));
    EXPECT_EQ(window->statementNumber(), 4);
    EXPECT_EQ(data().state(), State::Edit);
    EXPECT_EQ(data().fieldValue(QStringLiteral("DEPKODU")).toString(), QStringLiteral("NEW"));
    EXPECT_EQ(control<QLineEdit>("DBEdit2")->text(), QStringLiteral("NEW"));

    clickTab(control("TSR"));
    press(control<QPushButton>("BtnKaydet"));
    EXPECT_EQ(db(QStringLiteral("SELECT DEPKODU FROM PREADER ORDER BY RID")),
        (QStringList { QStringLiteral("NEW"), QStringLiteral("D2") }));
}

TEST_F(ReadersWindowTest, VazgecAndEscOnTheRecordPageDropThePendingChange)
{
    addReaders(1);
    show();
    retype(control<QLineEdit>("DBEdit2"), QStringLiteral("NEW"));
    QTest::keyClick(control<QLineEdit>("DBEdit2"), Qt::Key_Escape); // "&Vazgeç"
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(control<QTabWidget>("PC")->currentWidget(), control("TSG"));
    EXPECT_EQ(data().state(), State::Browse);
    EXPECT_EQ(control<QLineEdit>("DBEdit2")->text(), QStringLiteral("D1"));

    clickTab(control("TSG"));
    press(control<QPushButton>("NewRec"));
    press(control<QPushButton>("EditRec"));
    press(control<QPushButton>("BtnVazgec"));
    EXPECT_EQ(data().rowCount(), 1);
    EXPECT_EQ(dbCount(), 1);
}

TEST_F(ReadersWindowTest, RefusedSaveShowsTheDatabaseMessageAndKeepsTheEdit)
{
    struct Case {
        const char* name;
        std::function<void()> edit;
        const char* message;
        std::function<void()> save;
        const char* pending; // RID and DEPKODU of the row kept in edit
    };
    const auto tooLong
        = [this] { data().setData(data().index(0, column("DEPKODU")), QStringLiteral("TOOLONG")); };
    const auto kaydet = [this] { press(control<QPushButton>("BtnKaydet")); };
    const Case cases[] = {
        { "an RID that a unique index refuses, typed",
            [this] { retype(control<QLineEdit>("DBEdit1"), QStringLiteral("2")); }, "UNIQUE",
            kaydet, "2/D1" },
        { "a department code longer than its column", tooLong, "CHECK", kaydet, "1/TOOLONG" },
        { "the same, saved by moving to the next row", tooLong, "CHECK",
            [this] { press(control<QToolButton>("nbNext")); }, "1/TOOLONG" },
    };
    station.exec(QStringLiteral("CREATE UNIQUE INDEX PREADER_RID ON PREADER (RID)"));
    addReaders(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        window = makeWindow();
        show();
        c.edit();
        c.save();

        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].contains(QLatin1String(c.message))) << errors[0].toStdString();
        EXPECT_EQ(control<QTabWidget>("PC")->currentWidget(), control("TSR"));
        EXPECT_EQ(data().state(), State::Edit);
        EXPECT_EQ(data().currentRow(), 0);
        EXPECT_EQ(data().fieldValue(QStringLiteral("RID")).toString() + '/'
                + data().fieldValue(QStringLiteral("DEPKODU")).toString(),
            QLatin1String(c.pending));
        EXPECT_EQ(control<QLineEdit>("DBEdit1")->text(),
            data().fieldValue(QStringLiteral("RID")).toString());
        EXPECT_EQ(db(QStringLiteral("SELECT RID || DEPKODU FROM PREADER ORDER BY RID")),
            (QStringList { QStringLiteral("1D1"), QStringLiteral("2D2") }));

        press(control<QPushButton>("BtnVazgec"));
        EXPECT_EQ(data().state(), State::Browse);
        EXPECT_EQ(control<QLineEdit>("DBEdit1")->text() + control<QLineEdit>("DBEdit2")->text(),
            QStringLiteral("1D1"));
    }
}

TEST_F(ReadersWindowTest, RefusedDeleteShowsTheDatabaseMessageAndKeepsTheRow)
{
    addReaders(2);
    station.exec(QStringLiteral("CREATE TRIGGER PREADER_KEEP BEFORE DELETE ON PREADER "
                                "BEGIN SELECT RAISE(ABORT, 'okuyucu silinemez'); END"));
    show();
    clickTab(control("TSG"));
    answer = QMessageBox::Yes;
    press(control<QPushButton>("DeleteRec"));

    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QLatin1String("okuyucu silinemez"))) << errors[0].toStdString();
    EXPECT_EQ(dbCount(), 2);
    EXPECT_EQ(data().rowCount(), 2);
    EXPECT_EQ(data().currentRow(), 0);
}

TEST_F(ReadersWindowTest, CtrlDeleteInTheGridDeletesTheCurrentOrEverySelectedRow)
{
    struct Case {
        QList<int> clicked; // the first plainly, the others with Ctrl
        QMessageBox::StandardButton answer;
        const char* question;
        QStringList left;
    };
    const Case cases[] = {
        { { 1 }, QMessageBox::Ok, "Delete record?", { "1", "3", "4" } },
        { { 0, 2 }, QMessageBox::Ok, "Delete all selected records?", { "2", "4" } },
        { { 0, 2 }, QMessageBox::Cancel, "Delete all selected records?", { "1", "2", "3", "4" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        station.exec(QStringLiteral("DELETE FROM PREADER"));
        addReaders(4);
        window = makeWindow();
        questions.clear();
        show();
        clickTab(control("TSG"));
        for (int i = 0; i < c.clicked.size(); ++i)
            clickRow(c.clicked[i], i == 0 ? Qt::NoModifier : Qt::ControlModifier);
        answer = c.answer;
        QTest::keyClick(control<ReaderGrid>("DBG"), Qt::Key_Delete, Qt::ControlModifier);

        ASSERT_EQ(questions.size(), 1);
        EXPECT_EQ(questions[0].text, QLatin1String(c.question));
        EXPECT_EQ(questions[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
        EXPECT_EQ(db(QStringLiteral("SELECT RID FROM PREADER ORDER BY RID")), c.left);
        EXPECT_EQ(data().rowCount(), c.left.size());
    }
}

TEST_F(ReadersWindowTest, InputsStopAtTheColumnSizes)
{
    addReaders(1);
    show();
    retype(control<QLineEdit>("DBEdit2"), QStringLiteral("ABCDEFG"));
    EXPECT_EQ(control<QLineEdit>("DBEdit2")->text(), QStringLiteral("ABCDE"));

    // 255 stored characters, a line break counting two (CR LF).
    QTest::keyClicks(control<MemoEdit>("mmMSG"), QString(10, QLatin1Char('x')));
    QTest::keyClick(control<MemoEdit>("mmMSG"), Qt::Key_Return);
    QTest::keyClicks(control<MemoEdit>("mmMSG"), QString(300, QLatin1Char('y')));
    EXPECT_EQ(MemoEdit::toStored(control<MemoEdit>("mmMSG")->toPlainText()).size(), 255);
    control<MemoEdit>("mmMSG")->insertPlainText(QStringLiteral("pasted"));
    EXPECT_EQ(MemoEdit::toStored(control<MemoEdit>("mmMSG")->toPlainText()).size(), 255);

    clickTab(control("TSG"));
    typeIntoCell(0, "GC", QStringLiteral("GIRISX"));
    press(control<QPushButton>("BtnPost"));
    EXPECT_EQ(data().fieldValue(QStringLiteral("GC")).toString(), QStringLiteral("GIRIS"));
    EXPECT_EQ(data().fieldValue(QStringLiteral("MSG1")).toString().size(), 255);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(ReadersWindowTest, AnUnreachableDatabaseIsReportedAndTheWindowStaysUsable)
{
    station.writeIni("[SQL Server Params]\r\nDatabase Name=" + station.dir.path().toUtf8()
        + "/missing/VEDIZEVU\r\n");
    show();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QLatin1String("missing"))) << errors[0].toStdString();
    EXPECT_FALSE(control<QLineEdit>("DBEdit1")->isEnabled());

    press(control<QPushButton>("BtnKaydet"));
    clickTab(control("TSG"));
    for (QAbstractButton* button : { control<QPushButton>("NewRec"),
             control<QPushButton>("EditRec"), control<QPushButton>("DeleteRec") })
        press(button);
    EXPECT_TRUE(questions.isEmpty());
    press(control<QPushButton>("BtnPost"));

    // Once the database can be reached, the next showing reads the rows.
    station.writeIni("[SQL Server Params]\r\nDatabase Name=VEDIZEVU\r\n");
    addReaders(1);
    show();
    EXPECT_EQ(data().rowCount(), 1);
    EXPECT_TRUE(control<QLineEdit>("DBEdit1")->isEnabled());
}

TEST_F(ReadersWindowTest, MessageRulerLinesUpWithTheMemosColumnsAndLines)
{
    show();
    MemoEdit* memo = control<MemoEdit>("mmMSG");
    memo->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6\n7"));
    auto* ruler = window->findChild<QLabel*>(QStringLiteral("lblRuler"));
    ASSERT_NE(ruler, nullptr);
    const QFontMetricsF metrics(memo->font());
    EXPECT_NEAR(metrics.horizontalAdvance(ruler->text()),
        21 * metrics.horizontalAdvance(QLatin1Char('0')), 0.5);

    QWidget* parent = memo->parentWidget();
    for (int line = 1; line <= 7; ++line) {
        SCOPED_TRACE(line);
        auto* number = window->findChild<QLabel*>(QStringLiteral("lblLine%1").arg(line));
        ASSERT_NE(number, nullptr);
        QTextCursor cursor(memo->document()->findBlockByNumber(line - 1));
        const QRect rect = memo->cursorRect(cursor);
        const QPoint topLeft = memo->viewport()->mapTo(parent, rect.topLeft());
        EXPECT_NEAR(topLeft.y(), number->y(), 3);
        EXPECT_NEAR(topLeft.x(), ruler->x(), 2);
    }
}

TEST_F(ReadersWindowTest, TextsFitTheirControls)
{
    show();
    for (QLabel* label : window->findChildren<QLabel*>()) {
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
        EXPECT_TRUE(label->parentWidget()->rect().contains(label->geometry()));
    }
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        SCOPED_TRACE(button->text().toStdString());
        const QStyle* style = button->style();
        const int margins = 2
            * (style->pixelMetric(QStyle::PM_ButtonMargin)
                + style->pixelMetric(QStyle::PM_DefaultFrameWidth));
        const int content
            = button->fontMetrics().horizontalAdvance(QString(button->text()).remove('&'))
            + button->iconSize().width() + 4;
        EXPECT_LE(content + margins, button->width());
    }
    for (QAbstractButton* box : std::initializer_list<QAbstractButton*> {
             control<QCheckBox>("DBCheckBox1"), control<QCheckBox>("mmTAc"),
             control<QRadioButton>(QStringLiteral("rgSQLItem%1").arg(10)) })
        EXPECT_LE(box->sizeHint().width(), box->width()) << box->text().toStdString();
}

}
