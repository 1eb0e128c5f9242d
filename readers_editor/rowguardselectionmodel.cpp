/*
 * Guards moves of the current row. setCurrentIndex passes the wanted row to changeRow, makes
 * current whatever row it answers, and clears the selection on -1. m_asking keeps setCurrentIndex
 * calls made while changeRow runs from asking again, and makes follow do nothing meanwhile.
 * m_column keeps the column across a refused or redirected move.
 */
#include "rowguardselectionmodel.h"

void RowGuardSelectionModel::setCurrentIndex(
    const QModelIndex& index, QItemSelectionModel::SelectionFlags command)
{
    if (!m_changeRow || m_asking || !index.isValid()) {
        QItemSelectionModel::setCurrentIndex(index, command);
        return;
    }
    const int column = index.column();
    m_column = column;
    const int row = ask(index.row());
    if (row < 0) {
        clear();
        return;
    }
    // Leaving the pending row may have reread the rows: the index is built again.
    const QModelIndex target = model()->index(row, column);
    // When the answered row differs from the one asked for, the caller's flags are replaced by a
    // whole-row selection.
    QItemSelectionModel::setCurrentIndex(
        target, row == index.row() ? command : ClearAndSelect | Rows);
}

int RowGuardSelectionModel::ask(int row)
{
    if (!m_changeRow || m_asking)
        return row;
    m_asking = true;
    const int current = m_changeRow(row);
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
    if (currentIndex().row() == row && isRowSelected(row))
        return;
    QItemSelectionModel::setCurrentIndex(model()->index(row, m_column), ClearAndSelect | Rows);
}
