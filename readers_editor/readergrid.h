#pragma once

#include <QTableView>

class CellDelegate;

// DBG, the grid of the list page: a QTableView with in-place editing limited per column,
// multiple row selection, and two things a plain view does not do:
//   - Ctrl+Delete is reported as deleteRequested() for the window to confirm;
//   - a mouse press first asks the RowGuardSelectionModel to leave the current row (which
//     may save it or be refused), so that a Ctrl or Shift press still extends the selection
//     as usual.
// User-interface thread only.
class ReaderGrid : public QTableView {
    Q_OBJECT

public:
    explicit ReaderGrid(QWidget* parent = nullptr);

    CellDelegate* cellDelegate() const { return m_cells; }
    // Hands the text of an open cell editor to the model; the editor stays open.
    void commitEdit();

signals:
    void deleteRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    CellDelegate* m_cells;
};
