#pragma once

#include <QItemSelectionModel>
#include <functional>

// The grid's selection model. Qt's views make a row current first and tell afterwards; the
// reader definitions window must leave its pending row before the move (save it, or drop an
// untouched one) and keep the old row when the database refuses the save. So this model asks
// changeRow before the current row changes, and makes current the row it answers.
class RowGuardSelectionModel : public QItemSelectionModel {
    Q_OBJECT

public:
    using RowChange = std::function<int(int row)>;

    using QItemSelectionModel::QItemSelectionModel;

    // Asked with the row that is to become current; returns the row that is current
    // afterwards (the same row, the old row when the move was refused, -1 for none).
    void setRowChange(RowChange changeRow) { m_changeRow = std::move(changeRow); }

    void setCurrentIndex(
        const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override;
    // Asks changeRow without touching the selection, for a caller that sets current row and
    // selection itself afterwards (a mouse press); returns the row that is current.
    int ask(int row);
    // Makes `row` current and selected without asking: the model has moved by itself.
    void follow(int row);

private:
    RowChange m_changeRow;
    bool m_asking = false;
    int m_column = 0;
};
