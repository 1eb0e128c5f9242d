#pragma once

#include <QHash>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTableView>
#include <functional>

// The grid's selection model: asks before the current row changes, so that the dataset can
// leave its pending row first (post it, or drop it) or refuse the move when the database
// refuses the post.
class RowGuardSelectionModel : public QItemSelectionModel {
    Q_OBJECT

public:
    using QItemSelectionModel::QItemSelectionModel;

    // Asked with the row that is to become current; returns the row that is current
    // afterwards (the same row, the old row when the move was refused, -1 for none).
    std::function<int(int row)> changeRow;

    void setCurrentIndex(
        const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override;
    // Asks changeRow without touching the selection, for a caller that sets current row and
    // selection itself afterwards (a mouse press); returns the row that is current.
    int ask(int row);
    // Makes `row` current and selected without asking: the dataset has moved by itself.
    void follow(int row);

private:
    bool m_asking = false;
    int m_column = 0;
};

// DBG, the grid of the list page: in-place editing with limits per column, multiple row
// selection, and Ctrl+Delete, which it reports as deleteRequested() for the window to
// confirm. User-interface thread only.
class DBGrid : public QTableView {
    Q_OBJECT

public:
    explicit DBGrid(QWidget* parent = nullptr);

    // The in-place editor of `column` takes at most `maxLength` characters (0: no limit),
    // or a whole number when `integer` is set. Empty input stores NULL.
    void setColumnInput(int column, int maxLength, bool integer);
    // Hands the text of an open cell editor to the model; the editor stays open.
    void commitEdit();

signals:
    void deleteRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    friend class GridDelegate;
    struct Input {
        int maxLength = 0;
        bool integer = false;
    };
    QHash<int, Input> m_inputs;
    QPointer<QWidget> m_editor;
};
