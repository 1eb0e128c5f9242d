/*
 * Drives the reader-definitions editor window through its widgets, as an operator would, and
 * checks the result in three places: the widgets, the model reached through data(), and the
 * PREADER rows read back with dbCount() and db(). Each test seeds the table with addReader or
 * addReaders, calls show(), then acts with clickTab, press, clickRow, typeIntoCell, retype or
 * chooseStatement. Controls are found by object name, so these names must match the window's
 * widgets. Delete confirmations take their reply from the fixture's answer field and are recorded
 * in questions. Any reported failure lands in errors.
 */
#include "readers_editor_fixture.h"

namespace {

TEST_F(ReadersWindowTest, FirstShowingOpensOnTheRecordPageWithTheFirstRowAndStatementOne)
{
    // The first row is the first the database returns, not the lowest RID.
    addReader(5, QStringLiteral("HAVUZ"), QStringLiteral("G"),
        QStringLiteral("CKONTROL, SQL1, MSG1, KAYITDONSUN1, SQL2"),
        QStringLiteral(
            "1, 'SELECT 1 FROM GIRISKART', 'Kart' || char(13, 10) || 'yok', 1, 'second'"));
    addReader(2, QStringLiteral("SPA"), QStringLiteral("C"), QStringLiteral("CKONTROL, SQL1"),
        QStringLiteral("0, 'other'"));

    // These two checks run before show(), so the window must already be on TSR with statement item
    // 1 chosen when it is constructed, not only once it is shown.
    EXPECT_EQ(control<QTabWidget>("PC")->currentWidget(), control("TSR"));
    EXPECT_TRUE(control<QRadioButton>(QStringLiteral("rgSQLItem%1").arg(1))->isChecked());
    show();

    // The statement has no ORDER BY, so row 0 is the RID 5 row inserted first, not RID 2.
    EXPECT_EQ(data().selectStatement(), QStringLiteral("SELECT * FROM PREADER"));
    EXPECT_EQ(control<QTabWidget>("PC")->currentWidget(), control("TSR"));
    EXPECT_EQ(data().state(), State::Browse);
    EXPECT_EQ(data().currentRow(), 0);
    // Row 0 is the first insert, so DBEdit1 showing 5 and DBEdit2 showing HAVUZ prove that the
    // mapper sits on that row.
    EXPECT_EQ(control<QLineEdit>("DBEdit1")->text(), QStringLiteral("5"));
    EXPECT_EQ(control<QLineEdit>("DBEdit2")->text(), QStringLiteral("HAVUZ"));
    // CKONTROL was stored as 1 for this row, which checks DBCheckBox1.
    EXPECT_TRUE(control<QCheckBox>("DBCheckBox1")->isChecked());
    EXPECT_EQ(control<MemoEdit>("mmSQL")->toPlainText(), QStringLiteral("SELECT 1 FROM GIRISKART"));
    EXPECT_EQ(control<MemoEdit>("mmMSG")->toPlainText(), QStringLiteral("Kart\nyok"));
    // KAYITDONSUN1 was 1, so mmTAc starts checked for statement 1.
    EXPECT_TRUE(control<QCheckBox>("mmTAc")->isChecked());
    // The memo's mapped section is SQL1's column; the statement-item test checks the other nine
    // items.
    EXPECT_EQ(control<QDataWidgetMapper>("dsPReader")->mappedSection(control<MemoEdit>("mmSQL")),
        column("SQL1"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    // The list shows the rows in the same order, with five columns.
    const QHeaderView* header = control<ReaderGrid>("DBG")->horizontalHeader();
    // The five visible columns in their visual order; ID appears although neither insert names it.
    const char* shown[] = { "ID", "RID", "DEPKODU", "GC", "CKONTROL" };
    for (int visual = 0; visual < 5; ++visual) {
        SCOPED_TRACE(shown[visual]);
        const int c = column(shown[visual]);
        EXPECT_EQ(header->visualIndex(c), visual);
        EXPECT_FALSE(control<ReaderGrid>("DBG")->isColumnHidden(c));
        EXPECT_EQ(data().headerData(c, Qt::Horizontal).toString(), QLatin1String(shown[visual]));
    }
    // Five visible sections means every other column of the table is hidden.
    EXPECT_EQ(header->count() - header->hiddenSectionCount(), 5);
    EXPECT_EQ(control<ReaderGrid>("DBG")->columnWidth(column("DEPKODU")), 102);
    // The model's row 1 is RID 2 from the second insert, the same order that the list shows.
    EXPECT_EQ(data().index(1, column("RID")).data().toInt(), 2);
}

// Ekle on the list page adds the row to the model only: rowCount goes from 2 to 3, while dbCount
// stays 2 until the row is left with data.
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
    // The new row's RID is null rather than 0, which is why DBEdit1 shows empty text.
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
    // Leaving an untouched new row removes it from the model, so the count is back to 2 and
    // nothing was written.
    clickRow(0);
    EXPECT_EQ(data().rowCount(), 2);
    EXPECT_EQ(data().state(), State::Browse);
    EXPECT_EQ(data().currentRow(), 0);
    EXPECT_EQ(dbCount(), 2);

    // Pressing "Ekle" twice leaves one new row, not two.
    press(control<QPushButton>("NewRec"));
    // Already in Insert state, a second press adds nothing: 2 rows plus one new row gives 3.
    press(control<QPushButton>("NewRec"));
    EXPECT_EQ(data().rowCount(), 3);

    // Typing makes the new row dirty, yet the database still holds 2 rows until the row is left.
    typeIntoCell(2, "RID", QStringLiteral("77"));
    typeIntoCell(2, "GC", QStringLiteral("G"));
    EXPECT_EQ(dbCount(), 2);
    // Leaving the typed row posts it; RID 77 concatenated with GC G reads back as "77G".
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
    // With no rows, DeleteRec returns before asking, so no question is recorded.
    press(control<QPushButton>("DeleteRec"));
    EXPECT_TRUE(questions.isEmpty());
    // "Yenile" with nothing to edit starts a new row instead.
    press(control<QPushButton>("EditRec"));
    // The switch to TSR and the enabled DBEdit1 show the window ready for typing the new row.
    EXPECT_EQ(control<QTabWidget>("PC")->currentWidget(), control("TSR"));
    EXPECT_EQ(data().state(), State::Insert);
    EXPECT_TRUE(control<QLineEdit>("DBEdit1")->isEnabled());

    addReaders(3);
    // A new window is made so that it loads the three rows just added; the first one was shown on
    // an empty table.
    window = makeWindow();
    show();
    clickTab(control("TSG"));
    clickRow(1);
    // Both No and Cancel keep the row: database and model stay at 3.
    for (QMessageBox::StandardButton kept : { QMessageBox::No, QMessageBox::Cancel }) {
        answer = kept;
        press(control<QPushButton>("DeleteRec"));
        EXPECT_EQ(dbCount(), 3);
        EXPECT_EQ(data().rowCount(), 3);
    }
    // One question per press, each with the same title, text and three buttons.
    ASSERT_EQ(questions.size(), 2);
    EXPECT_EQ(questions[0].title, QStringLiteral("Confirm"));
    EXPECT_EQ(questions[0].text, QStringLiteral("Emin misiniz?"));
    EXPECT_EQ(questions[0].buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);

    // Yes deletes the current row, RID 2. RIDs 1 and 3 remain, and the current record moves to the
    // next row, so DBEdit1 shows 3.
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
    // Built from the connection alone, unlike makeWindow(), so a real QMessageBox appears instead
    // of the fixture's recorded answer.
    window = std::make_unique<ReadersWindow>(station.connection);
    show();
    clickTab(control("TSG"));
    QStringList seen;
    // press() blocks inside the box's modal loop, so this zero-delay shot runs while the box is
    // open; it reads the box and then clicks No.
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
    // Button order follows the platform style, so the texts are sorted first: '&' sorts before
    // 'C', giving "&No", "&Yes", "Cancel".
    QStringList buttons = seen.mid(2);
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList { "&No", "&Yes", "Cancel" }));
    // No keeps the single row.
    EXPECT_EQ(dbCount(), 1);
}

TEST_F(ReadersWindowTest, KaydetWhileBrowsingReturnsToTheListAndWritesNothing)
{
    // A row of NULLs: showing and saving an untouched row must not turn them into texts.
    station.exec(QStringLiteral("INSERT INTO PREADER (RID) VALUES (1)"));
    show();
    // In Browse state BtnKaydet only returns to TSG; the row is not posted.
    press(control<QPushButton>("BtnKaydet"));

    EXPECT_EQ(control<QTabWidget>("PC")->currentWidget(), control("TSG"));
    EXPECT_EQ(data().state(), State::Browse);
    // All five columns are still NULL, so showing the row did not write empty strings back.
    EXPECT_EQ(
        db(QStringLiteral("SELECT COUNT(*) FROM PREADER WHERE DEPKODU IS NULL AND CKONTROL IS NULL "
                          "AND SQL1 IS NULL AND MSG1 IS NULL AND KAYITDONSUN1 IS NULL")),
        QStringList { QStringLiteral("1") });
    EXPECT_EQ(dbCount(), 1);
}

TEST_F(ReadersWindowTest, EachStatementItemBindsItsThreeColumns)
{
    QStringList columns, values;
    // Builds 30 columns, SQLk, MSGk and KAYITDONSUNk, with values 'Sk', 'Mk' and k % 2, so k = 3
    // stores 'S3', 'M3', 1 and even items store 0.
    for (int k = 1; k <= 10; ++k) {
        columns << QStringLiteral("SQL%1").arg(k) << QStringLiteral("MSG%1").arg(k)
                << QStringLiteral("KAYITDONSUN%1").arg(k);
        values << QStringLiteral("'S%1'").arg(k) << QStringLiteral("'M%1'").arg(k)
               << QString::number(k % 2);
    }
    addReader(1, QStringLiteral("A"), QStringLiteral("G"), columns.join(','), values.join(','));
    show();

    // Visiting 10 first, then jumping back and forth, checks that each item's binding does not
    // depend on the item chosen before it.
    for (int k : { 10, 1, 2, 9, 3, 4, 5, 6, 7, 8 }) {
        SCOPED_TRACE(k);
        chooseStatement(k);
        EXPECT_EQ(control<MemoEdit>("mmSQL")->toPlainText(), QStringLiteral("S%1").arg(k));
        EXPECT_EQ(control<MemoEdit>("mmMSG")->toPlainText(), QStringLiteral("M%1").arg(k));
        EXPECT_EQ(control<QCheckBox>("mmTAc")->isChecked(), k % 2 == 1);
        // Each of the three widgets is rebound to the chosen item's own column.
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
    // Select all, then type, replaces S10 rather than appending to it.
    control<MemoEdit>("mmSQL")->selectAll();
    QTest::keyClicks(control<MemoEdit>("mmSQL"), QStringLiteral("SELECT 10"));
    // A click at x = 6, half-way down, lands on the box indicator and toggles KAYITDONSUN10 from 0
    // (10 % 2) to 1.
    QTest::mouseClick(control<QCheckBox>("mmTAc"), Qt::LeftButton, {},
        QPoint(6, control<QCheckBox>("mmTAc")->height() / 2));
    press(control<QPushButton>("BtnKaydet"));
    // "SELECT 10/1/S1/1": SQL10 and KAYITDONSUN10 changed, while SQL1 and KAYITDONSUN1 (1 % 2 = 1)
    // kept their values.
    EXPECT_EQ(db(QStringLiteral("SELECT SQL10 || '/' || KAYITDONSUN10 || '/' || SQL1 || '/' || "
                                "KAYITDONSUN1 FROM PREADER")),
        QStringList { QStringLiteral("SELECT 10/1/S1/1") });
}

TEST_F(ReadersWindowTest, YenileThenKaydetWritesTheChosenRow)
{
    addReaders(3);
    show();
    clickTab(control("TSG"));
    // Row 1 of addReaders(3) is RID 2; the other rows keep DEPKODU D1 and D3, as the last query
    // expects.
    clickRow(1);
    press(control<QPushButton>("EditRec"));
    EXPECT_EQ(control<QTabWidget>("PC")->currentWidget(), control("TSR"));
    EXPECT_EQ(data().state(), State::Edit);
    EXPECT_EQ(control<QLineEdit>("DBEdit1")->text(), QStringLiteral("2"));

    retype(control<QLineEdit>("DBEdit2"), QStringLiteral("SPA"));
    // The toggle must leave CKONTROL at 1 in the saved row.
    QTest::mouseClick(control<QCheckBox>("DBCheckBox1"), Qt::LeftButton, {},
        QPoint(6, control<QCheckBox>("DBCheckBox1")->height() / 2));
    // Hos, Return, geldiniz give a two-line memo text.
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
    // The other two rows are untouched.
    EXPECT_EQ(db(QStringLiteral("SELECT DEPKODU FROM PREADER WHERE RID <> 2")),
        (QStringList { QStringLiteral("D1"), QStringLiteral("D3") }));
}

TEST_F(ReadersWindowTest, NavigatorMovesAndSavesAChangedRowOnTheWay)
{
    addReaders(3);
    show();
    // On the first row nbPrior is disabled.
    EXPECT_FALSE(control<QToolButton>("nbPrior")->isEnabled());
    press(control<QToolButton>("nbNext"));
    EXPECT_EQ(control<QLineEdit>("DBEdit1")->text(), QStringLiteral("2"));

    // Typed but not yet handed to the row: the move saves it all the same.
    retype(control<QLineEdit>("DBEdit2"), QStringLiteral("NEW"));
    // Moving to the last row posts the pending DEPKODU first, so the database already holds NEW
    // for RID 2.
    press(control<QToolButton>("nbLast"));
    EXPECT_EQ(control<QLineEdit>("DBEdit1")->text(), QStringLiteral("3"));
    // On the last row nbNext is disabled.
    EXPECT_FALSE(control<QToolButton>("nbNext")->isEnabled());
    EXPECT_EQ(db(QStringLiteral("SELECT DEPKODU FROM PREADER WHERE RID = 2")),
        QStringList { QStringLiteral("NEW") });

    press(control<QToolButton>("nbFirst"));
    EXPECT_EQ(control<QLineEdit>("DBEdit1")->text(), QStringLiteral("1"));
    // After the post the model is back in Browse.
    EXPECT_EQ(data().state(), State::Browse);
}

TEST_F(ReadersWindowTest, SwitchingStatementsOrPagesKeepsInputPendingAndUnsaved)
{
    addReader(1, QStringLiteral("A"), QStringLiteral("G"), QStringLiteral("SQL1, SQL2"),
        QStringLiteral("'one', 'two'"));
    show();
    control<MemoEdit>("mmSQL")->selectAll();
    QTest::keyClicks(control<MemoEdit>("mmSQL"), QStringLiteral("changed"));
    // Item 2 shows SQL2's "two", while the text typed for item 1 waits unposted in the row.
    chooseStatement(2);
    EXPECT_EQ(control<MemoEdit>("mmSQL")->toPlainText(), QStringLiteral("two"));
    clickTab(control("TSG"));
    clickTab(control("TSR"));
    chooseStatement(1);

    // Neither the item switch nor the page switch posted: the typed text is back, the state is
    // still Edit and the database keeps "one".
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

    // Closing accepts the dialog but leaves the edit unposted, so the main window reloads the old
    // D1 and D2.
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->result(), QDialog::Accepted);
    // What the main window reloads after the close.
    EXPECT_EQ(db(QStringLiteral("SELECT DEPKODU FROM PREADER ORDER BY RID")),
        (QStringList { QStringLiteral("D1"), QStringLiteral("D2") }));

    // Showing the same window object again restores it as it was left: TSG, statement 4, Edit
    // state, with NEW in both the model and the edit.
    show();
    EXPECT_EQ(control<QTabWidget>("PC")->currentWidget(), control("TSG"));
    EXPECT_EQ(window->statementNumber(), 4);
    EXPECT_EQ(data().state(), State::Edit);
    EXPECT_EQ(data().fieldValue(QStringLiteral("DEPKODU")).toString(), QStringLiteral("NEW"));
    EXPECT_EQ(control<QLineEdit>("DBEdit2")->text(), QStringLiteral("NEW"));

    clickTab(control("TSR"));
    // Saving from TSR posts the kept change to RID 1.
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
    // On the record page Escape cancels rather than closing: the window stays visible, goes to TSG
    // and the row is back to D1.
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(control<QTabWidget>("PC")->currentWidget(), control("TSG"));
    EXPECT_EQ(data().state(), State::Browse);
    EXPECT_EQ(control<QLineEdit>("DBEdit2")->text(), QStringLiteral("D1"));

    clickTab(control("TSG"));
    press(control<QPushButton>("NewRec"));
    press(control<QPushButton>("EditRec"));
    // BtnVazgec drops the new row from NewRec even after EditRec, leaving one row in both the
    // model and the database.
    press(control<QPushButton>("BtnVazgec"));
    EXPECT_EQ(data().rowCount(), 1);
    EXPECT_EQ(dbCount(), 1);
}

}
