/*
 * Builds the reader definitions dialog: a list page with the grid and a record page of controls,
 * both bound to one ReaderDefinitionsModel through a RowGuardSelectionModel and a manually
 * submitted QDataWidgetMapper. Each button, key and navigator action first hands the controls'
 * input to the model, checks the connection when the database may be reached, then runs the model
 * operation under a busy cursor and reports lastErrorText on failure. The model's
 * currentRowChanged drives showRow, which moves the selection, the mapper and the navigator
 * buttons together. Errors and confirmations go through the m_showError and m_confirm function
 * members.
 */
#include "readerswindow.h"

#include "celldelegate.h"
#include "memoedit.h"
#include "readerdefinitionsmodel.h"
#include "readergrid.h"
#include "recorddelegate.h"
#include "rowguardselectionmodel.h"

#include <busycursor.h>
#include <connection.h>
#include <readercolumns.h>
#include <stationerror.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QDataWidgetMapper>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

ReadersWindow::ReadersWindow(Connection& connection, QWidget* parent)
    : QDialog(parent)
    , m_connection(connection)
    , m_ui(buildReadersWindow(this))
    , m_mapper(new QDataWidgetMapper(this))
{
    m_mapper->setObjectName(QStringLiteral("dsPReader"));
    // Mapped controls reach the model only when handOverInput submits them, so typing alone does
    // not put the row into Edit.
    m_mapper->setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
    m_mapper->setItemDelegate(new RecordDelegate(m_mapper));
    makeModel();
    connectControls();
    // report and the delete handlers call these function members rather than QMessageBox directly.
    m_showError = [this](const QString& message) {
        QMessageBox::critical(this, QGuiApplication::applicationDisplayName(), message);
    };
    m_confirm = [this](const Confirmation& question) { return askWithBox(question); };
}

ReadersWindow::~ReadersWindow() = default;

void ReadersWindow::connectControls()
{
    // Switching pages saves nothing; the record page's input stays pending in the row.
    connect(m_ui.pages, &QTabWidget::currentChanged, this, [this] { handOverInput(); });
    connect(m_ui.grid, &ReaderGrid::deleteRequested, this, &ReadersWindow::deleteSelectedReaders);
    connect(m_ui.addButton, &QPushButton::clicked, this, &ReadersWindow::addReader);
    connect(m_ui.editButton, &QPushButton::clicked, this, &ReadersWindow::editReader);
    connect(m_ui.deleteButton, &QPushButton::clicked, this, &ReadersWindow::deleteReader);
    connect(m_ui.closeButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui.saveButton, &QPushButton::clicked, this, &ReadersWindow::save);
    connect(m_ui.cancelButton, &QPushButton::clicked, this, &ReadersWindow::cancelEdit);
    connect(m_ui.statementItems, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            showStatement();
    });

    // Each navigator button turns the current row and the last row into a target; out-of-range
    // targets are ignored, so Prior on row 0 gives -1 and nothing happens.
    const std::pair<QToolButton*, std::function<int(int row, int last)>> moves[] = {
        { m_ui.firstButton, [](int, int) { return 0; } },
        { m_ui.priorButton, [](int row, int) { return row - 1; } },
        { m_ui.nextButton, [](int row, int) { return row + 1; } },
        { m_ui.lastButton, [](int, int last) { return last; } },
    };
    for (const auto& [button, target] : moves) {
        // The function is copied into the lambda because the array ends with this method.
        connect(button, &QToolButton::clicked, this, [this, target = target] {
            const int last = int(m_model->rowCount()) - 1;
            const int row = target(m_model->currentRow(), last);
            if (row >= 0 && row <= last)
                moveToRow(row);
        });
    }
}

void ReadersWindow::makeModel()
{
    m_model = new ReaderDefinitionsModel(m_connection.DB(), this);
    m_model->setObjectName(QStringLiteral("tPReader"));
    bindModel();
}

void ReadersWindow::bindModel()
{
    connect(m_model, &ReaderDefinitionsModel::currentRowChanged, this, &ReadersWindow::showRow);

    QItemSelectionModel* previous = m_ui.grid->selectionModel();
    m_ui.grid->setModel(m_model);
    // setModel makes a new selection model without deleting the old one, so each replaced
    // selection model is deleted here.
    delete previous;
    previous = m_ui.grid->selectionModel();
    m_selection = new RowGuardSelectionModel(m_model, m_ui.grid);
    m_ui.grid->setSelectionModel(m_selection);
    delete previous;
    // Returns the row that is current afterwards, which stays the old row when leaving was
    // refused, so the grid can keep its selection there.
    m_selection->setRowChange([this](int row) {
        moveToRow(row);
        return m_model->currentRow();
    });
    m_mapper->setModel(m_model);
    showRow(m_model->currentRow());
}

void ReadersWindow::configureColumns()
{
    const struct {
        QString name;
        int width;
        int maxLength;
        bool integer;
    } columns[] = {
        { ReaderColumns::id(), 64, 0, true },
        { ReaderColumns::readerId(), 64, 0, true },
        { ReaderColumns::departmentCode(), 102, 5, false },
        { ReaderColumns::direction(), 68, 5, false },
        { ReaderColumns::exitCheck(), 107, 0, true },
    };
    ReaderGrid* grid = m_ui.grid;
    QHeaderView* header = grid->horizontalHeader();
    // All columns are hidden first; only the listed ones are shown, in the listed order.
    for (int c = 0; c < m_model->columnCount(); ++c)
        grid->setColumnHidden(c, true);
    int visual = 0;
    for (const auto& column : columns) {
        const int c = m_model->fieldIndex(column.name);
        // A listed column missing from the table is skipped.
        if (c < 0)
            continue;
        grid->setColumnHidden(c, false);
        header->moveSection(header->visualIndex(c), visual++);
        grid->setColumnWidth(c, column.width);
        grid->cellDelegate()->setColumnInput(c, column.maxLength, column.integer);
    }

    m_mapper->addMapping(m_ui.readerIdEdit, m_model->fieldIndex(ReaderColumns::readerId()));
    m_mapper->addMapping(m_ui.departmentEdit, m_model->fieldIndex(ReaderColumns::departmentCode()));
    m_mapper->addMapping(m_ui.exitCheckBox, m_model->fieldIndex(ReaderColumns::exitCheck()));
    // The statement controls are bound for the number currently chosen.
    bindStatement(statementNumber());
}

void ReadersWindow::bindStatement(int k)
{
    const std::pair<QWidget*, QString> bindings[] = {
        { m_ui.statementEdit, ReaderColumns::statement(k) },
        { m_ui.messageEdit, ReaderColumns::message(k) },
        { m_ui.refuseOnRowBox, ReaderColumns::refuseOnRow(k) },
    };
    for (const auto& [control, column] : bindings) {
        const int section = m_model->fieldIndex(column);
        // When the table has no column for statement k, the control's mapping is removed, so it
        // does not keep showing another statement's column.
        if (section >= 0)
            m_mapper->addMapping(control, section);
        else
            m_mapper->removeMapping(control);
    }
    // Unmapped controls are cleared, and the mapper rereads the current row.
    showRow(m_model->currentRow());
}

int ReadersWindow::statementNumber() const
{
    const int k = m_ui.statementItems->checkedId();
    // With no button checked, checkedId gives -1, and statement 1 is used.
    return k >= 1 ? k : 1;
}

void ReadersWindow::onShown()
{
    if (!ensureConnected())
        return;
    // An open model keeps its current row and pending change across hide and show.
    if (m_model->isOpen())
        return;
    if (m_model->database().driver() != m_connection.DB().driver()) {
        // The connection was made anew since the window was built (or was not there yet).
        m_model->disconnect(this);
        m_model->setObjectName(QString());
        m_model->deleteLater();
        makeModel();
    }
    bool opened = false;
    {
        const BusyCursor busy;
        opened = m_model->open();
    }
    if (!opened) {
        report(m_model->lastErrorText());
        return;
    }
    // Columns are configured only after open, because fieldIndex needs the field list that open
    // reads.
    configureColumns();
}

void ReadersWindow::addReader()
{
    if (!m_model->isOpen())
        return;
    handOverInput();
    // The connection is checked only when the pending row may be saved by leaving it.
    if (m_model->isEditing() && !ensureConnected())
        return;
    bool added = false;
    {
        const BusyCursor busy;
        added = m_model->addRow();
    }
    if (!added)
        report(m_model->lastErrorText());
}

void ReadersWindow::editReader()
{
    // Nothing is written, so no connection check is needed before switching to the record page.
    m_model->startEdit();
    m_ui.pages->setCurrentWidget(m_ui.recordPage);
}

void ReadersWindow::deleteReader()
{
    if (!m_model->isOpen() || m_model->rowCount() == 0)
        return;
    const Confirmation question { QStringLiteral("Confirm"), QStringLiteral("Emin misiniz?"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel };
    // Only Yes deletes; No and Cancel both leave the row.
    if (m_confirm(question) != QMessageBox::Yes)
        return;
    deleteRows({ m_model->currentRow() });
}

void ReadersWindow::deleteSelectedReaders()
{
    if (!m_model->isOpen() || m_model->rowCount() == 0)
        return;
    QList<int> rows;
    for (const QModelIndex& index : m_selection->selectedRows())
        rows << index.row();
    // With fewer than two rows selected, the current row is deleted rather than the selection.
    const bool several = rows.size() >= 2;
    const Confirmation question { QStringLiteral("Confirm"),
        several ? QStringLiteral("Delete all selected records?") : QStringLiteral("Delete record?"),
        QMessageBox::Ok | QMessageBox::Cancel };
    if (m_confirm(question) != QMessageBox::Ok)
        return;
    deleteRows(several ? rows : QList<int> { m_model->currentRow() });
}

void ReadersWindow::save()
{
    handOverInput();
    // While browsing, Save only returns to the list page.
    if (m_model->isEditing()) {
        if (!ensureConnected())
            return;
        bool saved = false;
        {
            const BusyCursor busy;
            saved = m_model->save();
        }
        if (!saved) {
            report(m_model->lastErrorText());
            return;
        }
    }
    m_ui.pages->setCurrentWidget(m_ui.listPage);
}

void ReadersWindow::cancelEdit()
{
    // cancel does nothing while browsing; showRow still reloads the controls from the model.
    m_model->cancel();
    // Input typed while nothing was pending yet is dropped as well.
    showRow(m_model->currentRow());
    m_ui.pages->setCurrentWidget(m_ui.listPage);
}

void ReadersWindow::showStatement()
{
    // What was typed for the statement shown so far stays pending in the row.
    handOverInput();
    bindStatement(statementNumber());
}

void ReadersWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Runs after the base class has shown the dialog, so a connection or read error is reported
    // over a visible window.
    onShown();
}

void ReadersWindow::hideEvent(QHideEvent* event)
{
    // Closing neither saves nor cancels: the input stays pending in the row.
    handOverInput();
    QDialog::hideEvent(event);
}

void ReadersWindow::keyPressEvent(QKeyEvent* event)
{
    // Only a bare Escape is handled here; with modifiers it goes to the base class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Each page has its own cancel button.
        const bool onList = m_ui.pages->currentWidget() == m_ui.listPage;
        (onList ? m_ui.closeButton : m_ui.cancelButton)->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Hands what the controls hold and the model has not seen yet (an open cell editor, the
// record page's changed controls) to the current row. Runs before every save and every move.
void ReadersWindow::handOverInput()
{
    m_ui.grid->commitEdit();
    // Submits only while the mapper shows the current row, so input never lands in another row.
    if (m_model->currentRow() >= 0 && m_mapper->currentIndex() == m_model->currentRow())
        m_mapper->submit();
}

// The model's current row changed or was reread: the grid, the record page and the navigator
// follow it.
void ReadersWindow::showRow(int row)
{
    const bool hasRow = row >= 0;
    for (QWidget* control :
        std::initializer_list<QWidget*> { m_ui.readerIdEdit, m_ui.departmentEdit, m_ui.exitCheckBox,
            m_ui.statementEdit, m_ui.refuseOnRowBox, m_ui.messageEdit }) {
        control->setEnabled(hasRow);
        // Controls without a row, or without a mapped column, are cleared instead of keeping old
        // values.
        if (!hasRow || m_mapper->mappedSection(control) < 0)
            RecordDelegate::showValue(control, QVariant());
    }
    // The grid selection follows the row first, so the scroll below can use its current column.
    m_selection->follow(row);
    if (hasRow) {
        // Also when the grid stays on the row: it may have been reread or reverted.
        m_mapper->setCurrentIndex(row);
        m_ui.grid->scrollTo(m_model->index(row, m_selection->currentIndex().column()));
    }
    const int last = int(m_model->rowCount()) - 1;
    // Guards against a row past the end; with no row, all four navigator buttons are disabled.
    const bool valid = hasRow && row <= last;
    m_ui.firstButton->setEnabled(valid && row > 0);
    m_ui.priorButton->setEnabled(valid && row > 0);
    m_ui.nextButton->setEnabled(valid && row < last);
    m_ui.lastButton->setEnabled(valid && row < last);
}

bool ReadersWindow::moveToRow(int row)
{
    if (!m_model->isOpen())
        return false;
    // Staying on the same row hands nothing over and leaves the pending row pending.
    if (row == m_model->currentRow())
        return true;
    handOverInput();
    // Only a pending row may make the move reach the database.
    if (m_model->isEditing() && !ensureConnected())
        return false;
    bool moved = false;
    {
        const BusyCursor busy;
        moved = m_model->moveTo(row);
    }
    if (moved)
        return true;
    // moveTo also returns false without an error when the model is closed or the row is out of
    // range; only a database refusal is reported.
    if (!m_model->lastErrorText().isEmpty())
        report(m_model->lastErrorText());
    return false;
}

bool ReadersWindow::deleteRows(const QList<int>& rows)
{
    handOverInput();
    // Deleting always reaches the database, so the connection is checked whether a row is pending
    // or not.
    if (!ensureConnected())
        return false;
    bool deleted = false;
    {
        const BusyCursor busy;
        deleted = m_model->deleteRows(rows);
    }
    if (!deleted)
        report(m_model->lastErrorText());
    return deleted;
}

bool ReadersWindow::ensureConnected()
{
    try {
        const BusyCursor busy;
        m_connection.ensureConnected();
        return true;
    } catch (const StationError& error) {
        // A failed connection attempt is shown through report, and the operation that asked is
        // skipped.
        report(error.message());
        return false;
    }
}

void ReadersWindow::report(const QString& message)
{
    if (m_showError)
        m_showError(message);
}

QMessageBox::StandardButton ReadersWindow::askWithBox(const Confirmation& question)
{
    QMessageBox box(QMessageBox::Question, question.title, question.text, question.buttons, this);
    const std::pair<QMessageBox::StandardButton, const char*> texts[] = {
        { QMessageBox::Yes, "&Yes" },
        { QMessageBox::No, "&No" },
        { QMessageBox::Ok, "OK" },
        { QMessageBox::Cancel, "Cancel" },
    };
    for (const auto& [button, text] : texts) {
        // Only buttons present in the box are renamed; the others are not in question.buttons.
        if (QAbstractButton* shown = box.button(button))
            shown->setText(QLatin1String(text));
    }
    // Yes is the default when offered; otherwise OK.
    box.setDefaultButton(
        question.buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok);
    // exec returns the standard button that was clicked.
    return QMessageBox::StandardButton(box.exec());
}
