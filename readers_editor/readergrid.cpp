/*
 * Sets up a row-selecting table view whose cells are edited through a per-column delegate, and
 * adds two behaviours. Ctrl+Delete is turned into deleteRequested for the window to handle. A
 * mouse press first asks the RowGuardSelectionModel to move to the pressed row, and the press is
 * swallowed when that row could not be reached.
 */
#include "readergrid.h"

#include "celldelegate.h"
#include "rowguardselectionmodel.h"

#include <QHeaderView>
#include <QKeyEvent>

ReaderGrid::ReaderGrid(QWidget* parent)
    : QTableView(parent)
    , m_cells(new CellDelegate(this))
{
    setItemDelegate(m_cells);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Typing any key on a cell starts editing, as well as double-clicking or clicking a selected
    // cell.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
        | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    setShowGrid(true);
    setWordWrap(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setHighlightSections(false);
}

void ReaderGrid::commitEdit()
{
    // Commits only while the view is in its editing state and the delegate holds an editor; the
    // editor stays open.
    if (QWidget* editor = m_cells->openEditor(); editor && state() == EditingState)
        commitData(editor);
}

void ReaderGrid::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
        event->accept();
        emit deleteRequested();
        return;
    }
    QTableView::keyPressEvent(event);
}

void ReaderGrid::mousePressEvent(QMouseEvent* event)
{
    // The row is left (and the pending row saved or dropped) before the press selects
    // anything, so that a Ctrl or Shift press extends the selection as usual.
    const QModelIndex index = indexAt(event->position().toPoint());
    auto* guard = qobject_cast<RowGuardSelectionModel*>(selectionModel());
    // ask returns the row that is current afterwards; it differs from the pressed row when the
    // pending row could not be left.
    if (index.isValid() && guard && guard->ask(index.row()) != index.row()) {
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}
