// The reader definitions window: refused saves and deletes, an unreachable database, column
// sizes and the layout of its texts.
#include "readers_editor_fixture.h"

namespace {

TEST_F(ReadersWindowTest, RefusedSaveShowsTheDatabaseMessageAndKeepsTheEdit)
{
    // One refused save: `edit` makes the bad change, `save` triggers the write, and `pending` is
    // the expected "RID/DEPKODU" of row 0 left in edit.
    struct Case {
        const char* name;
        std::function<void()> edit;
        const char* message;
        std::function<void()> save;
        const char* pending; // RID and DEPKODU of the row kept in edit
    };
    // Writes the seven-character "TOOLONG" into row 0's DEPKODU through the model, not through
    // DBEdit2, which stops at five characters. The database's CHECK is therefore what refuses it.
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
    // This unique index exists only in this test, so retyping reader 1's RID as 2 collides with
    // reader 2.
    station.exec(QStringLiteral("CREATE UNIQUE INDEX PREADER_RID ON PREADER (RID)"));
    addReaders(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        // A fresh window and cleared errors keep one case's cancelled edit and messages out of the
        // next.
        window = makeWindow();
        show();
        c.edit();
        c.save();

        // A refused save must give exactly one error carrying the database's text. The window goes
        // back to the TSR page, keeps the model in Edit on row 0 with the typed values, and leaves
        // the stored rows as addReaders(2) wrote them.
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

        // BtnVazgec cancels the edit: the model returns to Browse and the controls show the stored
        // 1 and D1 again.
        press(control<QPushButton>("BtnVazgec"));
        EXPECT_EQ(data().state(), State::Browse);
        EXPECT_EQ(control<QLineEdit>("DBEdit1")->text() + control<QLineEdit>("DBEdit2")->text(),
            QStringLiteral("1D1"));
    }
}

TEST_F(ReadersWindowTest, RefusedDeleteShowsTheDatabaseMessageAndKeepsTheRow)
{
    addReaders(2);
    // The trigger aborts every delete with its own message, which must reach the error handler.
    station.exec(QStringLiteral("CREATE TRIGGER PREADER_KEEP BEFORE DELETE ON PREADER "
                                "BEGIN SELECT RAISE(ABORT, 'okuyucu silinemez'); END"));
    show();
    clickTab(control("TSG"));
    // The confirmation is answered Yes, so the refusal comes from the database and not from the
    // question.
    answer = QMessageBox::Yes;
    press(control<QPushButton>("DeleteRec"));

    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QLatin1String("okuyucu silinemez"))) << errors[0].toStdString();
    // The row stays in both the database and the model, and the cursor stays on row 0.
    EXPECT_EQ(dbCount(), 2);
    EXPECT_EQ(data().rowCount(), 2);
    EXPECT_EQ(data().currentRow(), 0);
}

TEST_F(ReadersWindowTest, CtrlDeleteInTheGridDeletesTheCurrentOrEverySelectedRow)
{
    struct Case {
        // Row indices into the grid: the first is clicked plainly, and the rest with Ctrl added to
        // the selection.
        QList<int> clicked; // the first plainly, the others with Ctrl
        QMessageBox::StandardButton answer;
        const char* question;
        QStringList left;
    };
    // Clicking row 1 alone asks the singular question and deletes RID 2, leaving 1, 3 and 4.
    // Ctrl-selecting rows 0 and 2 asks the plural question and deletes RIDs 1 and 3. Cancel keeps
    // all four.
    const Case cases[] = {
        { { 1 }, QMessageBox::Ok, "Delete record?", { "1", "3", "4" } },
        { { 0, 2 }, QMessageBox::Ok, "Delete all selected records?", { "2", "4" } },
        { { 0, 2 }, QMessageBox::Cancel, "Delete all selected records?", { "1", "2", "3", "4" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        // Each case starts from RIDs 1 to 4 again.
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

        // Exactly one question with Ok and Cancel, and the database and the model must agree on
        // what is left.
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
    // DBEdit2 holds DEPKODU and takes five characters, so "ABCDEFG" becomes "ABCDE".
    retype(control<QLineEdit>("DBEdit2"), QStringLiteral("ABCDEFG"));
    EXPECT_EQ(control<QLineEdit>("DBEdit2")->text(), QStringLiteral("ABCDE"));

    // 255 stored characters, a line break counting two (CR LF).
    QTest::keyClicks(control<MemoEdit>("mmMSG"), QString(10, QLatin1Char('x')));
    // Ten x's plus a Return counted as two leave room for 243 y's: 10 + 2 + 243 = 255. The
    // remaining 57 y's and the pasted text are dropped.
    QTest::keyClick(control<MemoEdit>("mmMSG"), Qt::Key_Return);
    QTest::keyClicks(control<MemoEdit>("mmMSG"), QString(300, QLatin1Char('y')));
    EXPECT_EQ(MemoEdit::toStored(control<MemoEdit>("mmMSG")->toPlainText()).size(), 255);
    control<MemoEdit>("mmMSG")->insertPlainText(QStringLiteral("pasted"));
    EXPECT_EQ(MemoEdit::toStored(control<MemoEdit>("mmMSG")->toPlainText()).size(), 255);

    clickTab(control("TSG"));
    // The GC cell also stops at five characters ("GIRISX" becomes "GIRIS"). Posting must keep the
    // 255-character MSG1 and raise no error.
    typeIntoCell(0, "GC", QStringLiteral("GIRISX"));
    press(control<QPushButton>("BtnPost"));
    EXPECT_EQ(data().fieldValue(QStringLiteral("GC")).toString(), QStringLiteral("GIRIS"));
    EXPECT_EQ(data().fieldValue(QStringLiteral("MSG1")).toString().size(), 255);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(ReadersWindowTest, AnUnreachableDatabaseIsReportedAndTheWindowStaysUsable)
{
    // Points the database at a path under a folder named "missing", so showing the window reports
    // one error naming it and disables the edits.
    station.writeIni("[SQL Server Params]\r\nDatabase Name=" + station.dir.path().toUtf8()
        + "/missing/VEDIZEVU\r\n");
    show();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QLatin1String("missing"))) << errors[0].toStdString();
    EXPECT_FALSE(control<QLineEdit>("DBEdit1")->isEnabled());

    // While unconnected, these presses must ask no confirmation.
    press(control<QPushButton>("BtnKaydet"));
    clickTab(control("TSG"));
    for (QAbstractButton* button : { control<QPushButton>("NewRec"),
             control<QPushButton>("EditRec"), control<QPushButton>("DeleteRec") })
        press(button);
    EXPECT_TRUE(questions.isEmpty());
    press(control<QPushButton>("BtnPost"));

    // Once the database can be reached, the next showing reads the rows.
    station.writeIni("[SQL Server Params]\r\nDatabase Name=VEDIZEVU\r\n");
    // With the working database restored and a row added, showing again must read it and enable
    // the edits.
    addReaders(1);
    show();
    EXPECT_EQ(data().rowCount(), 1);
    EXPECT_TRUE(control<QLineEdit>("DBEdit1")->isEnabled());
}

TEST_F(ReadersWindowTest, MessageRulerLinesUpWithTheMemosColumnsAndLines)
{
    show();
    MemoEdit* memo = control<MemoEdit>("mmMSG");
    // Seven lines, one for each line-number label checked below.
    memo->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6\n7"));
    auto* ruler = window->findChild<QLabel*>(QStringLiteral("lblRuler"));
    ASSERT_NE(ruler, nullptr);
    const QFontMetricsF metrics(memo->font());
    // The ruler's text must be as wide as 21 zero digits in the memo's font, within half a pixel.
    EXPECT_NEAR(metrics.horizontalAdvance(ruler->text()),
        21 * metrics.horizontalAdvance(QLatin1Char('0')), 0.5);

    QWidget* parent = memo->parentWidget();
    for (int line = 1; line <= 7; ++line) {
        SCOPED_TRACE(line);
        auto* number = window->findChild<QLabel*>(QStringLiteral("lblLine%1").arg(line));
        ASSERT_NE(number, nullptr);
        // Each block's cursor rectangle, mapped from the viewport to the memo's parent, must start
        // within 3 pixels of its label's y and within 2 pixels of the ruler's x.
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
        // Each label's text must fit its width, and the label must lie inside its parent.
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
        EXPECT_TRUE(label->parentWidget()->rect().contains(label->geometry()));
    }
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        SCOPED_TRACE(button->text().toStdString());
        const QStyle* style = button->style();
        const int margins = 2
            * (style->pixelMetric(QStyle::PM_ButtonMargin)
                + style->pixelMetric(QStyle::PM_DefaultFrameWidth));
        // The needed width is the text without '&', which marks a mnemonic and is not drawn, plus
        // the icon width and 4 pixels, plus margin and frame on both sides.
        const int content
            = button->fontMetrics().horizontalAdvance(QString(button->text()).remove('&'))
            + button->iconSize().width() + 4;
        EXPECT_LE(content + margins, button->width());
    }
    // Two check boxes and statement item 10 must each be at least as wide as their size hint.
    for (QAbstractButton* box : std::initializer_list<QAbstractButton*> {
             control<QCheckBox>("DBCheckBox1"), control<QCheckBox>("mmTAc"),
             control<QRadioButton>(QStringLiteral("rgSQLItem%1").arg(10)) })
        EXPECT_LE(box->sizeHint().width(), box->width()) << box->text().toStdString();
}

}
