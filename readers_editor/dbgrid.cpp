/*
 * Joins a table view to a selection model that consults a changeRow callback before the current
 * row moves. This lets the dataset post or drop its pending row first, or refuse the move.
 * setCurrentIndex and mousePressEvent route row changes through ask, which blocks re-entry while
 * the callback runs. follow moves the selection to a row the dataset chose itself, without asking.
 * GridDelegate builds each column's editor from DBGrid's per-column inputs and records the open
 * editor, so commitEdit can push its text to the model early. Ctrl+Delete becomes deleteRequested.
 */
#include "dbgrid.h"

#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <climits>

void RowGuardSelectionModel::setCurrentIndex(
    const QModelIndex& index, QItemSelectionModel::SelectionFlags command)
{
    // Passes through unasked when no callback is set, while a callback is running (its own moves
    // must not ask again), or for an invalid index.
    if (!changeRow || m_asking || !index.isValid()) {
        QItemSelectionModel::setCurrentIndex(index, command);
        return;
    }
    const int column = index.column();
    m_column = column;
    const int row = ask(index.row());
    if (row < 0) {
        // A negative answer means no row is current, so the selection is emptied.
        clear();
        return;
    }
    // Leaving the pending row may have reread the rows: the index is built again.
    const QModelIndex target = model()->index(row, column);
    // When the answer differs from the row asked for (say 5 was asked, the move was refused, row 2
    // stays), that whole row is selected instead of applying the caller's flags to it.
    QItemSelectionModel::setCurrentIndex(
        target, row == index.row() ? command : ClearAndSelect | Rows);
}

int RowGuardSelectionModel::ask(int row)
{
    if (!changeRow || m_asking)
        return row;
    // Set around the call, so selection changes the callback causes itself go straight through
    // setCurrentIndex and follow.
    m_asking = true;
    const int current = changeRow(row);
    m_asking = false;
    return current;
}

void RowGuardSelectionModel::follow(int row)
{
    if (m_asking)
        return;
    if (row < 0) {
        clear();
        return;
    }
    if (currentIndex().isValid())
        m_column = currentIndex().column();
    // A row already current and selected is left alone, so an extended multi-row selection is not
    // collapsed.
    if (currentIndex().row() == row && isRowSelected(row))
        return;
    QItemSelectionModel::setCurrentIndex(model()->index(row, m_column), ClearAndSelect | Rows);
}

// The grid's in-place editor: a line edit with the column's limit, which writes only when
// the operator changed its text.
class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(DBGrid* grid)
        : QStyledItemDelegate(grid)
        , m_grid(grid)
    {
    }

    QWidget* createEditor(
        QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        auto* editor = new QLineEdit(parent);
        editor->setFrame(false);
        const DBGrid::Input input = m_grid->m_inputs.value(index.column());
        if (input.integer)
            editor->setValidator(new QIntValidator(INT_MIN, INT_MAX, editor));
        else if (input.maxLength > 0)
            editor->setMaxLength(input.maxLength);
        // Lets commitEdit find the open editor; the QPointer becomes null when the view deletes
        // it.
        m_grid->m_editor = editor;
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* edit = static_cast<QLineEdit*>(editor);
        const QVariant value = index.data(Qt::EditRole);
        edit->setText(value.isNull() ? QString() : value.toString());
        edit->setModified(false);
    }

    void setModelData(
        QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        auto* edit = static_cast<QLineEdit*>(editor);
        // Unchanged text writes nothing, so opening and leaving a cell never turns a NULL into an
        // empty string.
        if (!edit->isModified())
            return;
        const QString text = edit->text();
        QVariant value;
        if (!text.isEmpty()) {
            bool ok = true;
            const int number = text.toInt(&ok);
            if (m_grid->m_inputs.value(index.column()).integer)
                value = ok ? QVariant(number) : QVariant();
            else
                value = text;
        }
        model->setData(index, value, Qt::EditRole);
        edit->setModified(false);
    }

private:
    DBGrid* m_grid;
};

DBGrid::DBGrid(QWidget* parent)
    : QTableView(parent)
{
    setItemDelegate(new GridDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
        | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    setShowGrid(true);
    setWordWrap(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setHighlightSections(false);
}

void DBGrid::setColumnInput(int column, int maxLength, bool integer)
{
    m_inputs.insert(column, Input { maxLength, integer });
}

void DBGrid::commitEdit()
{
    if (m_editor && state() == QAbstractItemView::EditingState)
        commitData(m_editor);
}

void DBGrid::keyPressEvent(QKeyEvent* event)
{
    // The keypad modifier is masked out, so Ctrl with the keypad Delete counts too; adding Shift
    // or another modifier makes it an ordinary key.
    if (event->key() == Qt::Key_Delete
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
        event->accept();
        emit deleteRequested();
        return;
    }
    QTableView::keyPressEvent(event);
}

void DBGrid::mousePressEvent(QMouseEvent* event)
{
    // The row is left (and the pending row posted or dropped) before the press selects
    // anything, so that a Ctrl or Shift press extends the selection as usual.
    const QModelIndex index = indexAt(event->position().toPoint());
    auto* guard = qobject_cast<RowGuardSelectionModel*>(selectionModel());
    // When the guard answers with another row (move refused or rows reread), the press is
    // swallowed so the view does not select the clicked row.
    if (index.isValid() && guard && guard->ask(index.row()) != index.row()) {
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}
