#pragma once

#include <QSqlTableModel>
#include <functional>

// tPReader: the rows of PREADER as the reader definitions window edits them, read with
// "SELECT * FROM PREADER" on the station's connection, with the states of a data-bound
// dataset:
//   Browse  - nothing pending;
//   Insert  - a new row, appended and not yet in the database;
//   Edit    - the current row is being edited (changed or not yet).
// At most one row is pending at a time, and it is always the current row. Its changes live
// in the model until Post writes them. Moving to another row posts a changed row and drops an
// unchanged one (an untouched new row disappears).
//
// Controls that hold input of their own (an open cell editor, an edit box) hand it to the
// model in UpdateRecord, which runs before every post and every row movement. A change that
// reaches the model through setData on the current row puts a browsing dataset into Edit.
//
// Operations that reach the database return false when the database refused them;
// errorText() then holds its message, and the pending row stays as it was. User-interface
// thread only; the connection must stay open while rows are read or written.
class ReaderDataset : public QSqlTableModel {
    Q_OBJECT

public:
    enum class State { Inactive, Browse, Insert, Edit };

    explicit ReaderDataset(const QSqlDatabase& db, QObject* parent = nullptr);

    // Reads the rows when the dataset is not open; an open dataset is left as it is, with its
    // current row and any pending change. The first row becomes current.
    bool Open();
    bool active() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    bool editing() const { return m_state == State::Insert || m_state == State::Edit; }
    // A field of the pending row was set since it became pending.
    bool Modified() const { return m_modified; }
    // -1 when there is no row.
    int currentRow() const { return m_current; }
    QVariant fieldValue(const QString& column) const;

    // Leaves the pending row (CheckBrowseMode), then appends an empty row in Insert state.
    bool Append();
    // Puts the current row into Edit state; on an empty dataset appends a row instead.
    void Edit();
    // Writes the pending row. Nothing happens while browsing.
    bool Post();
    // Drops the pending row's changes; a new row disappears.
    void Cancel();
    // Deletes the current row in the database at once (a new row is only dropped).
    bool Delete();
    // Deletes the given rows in the database at once.
    bool DeleteRows(QList<int> rows);
    // Makes `row` current, leaving the pending row first.
    bool MoveTo(int row);
    // Posts the pending row when it was changed and drops it when not.
    bool CheckBrowseMode();

    QString errorText() const { return m_errorText; }

    std::function<void()> UpdateRecord;

    QString selectStatement() const override;
    // Whole-number columns are right-aligned in the grid.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The row indicator: a triangle on the current row, "*" while it is new, a pencil while it
    // is edited.
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // Also emitted when the row stays but its contents were reread or reverted.
    void currentRowChanged(int row);
    void stateChanged(ReaderDataset::State state);

private:
    void fieldsChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void runUpdateRecord();
    bool leavePending();
    bool postPending();
    void dropPending();
    bool fail(const QSqlError& error);
    void fetchEverything();
    void setState(State state);
    void setCurrent(int row);
    QVariant idAt(int row) const;
    int rowOfId(const QVariant& id) const;

    State m_state = State::Inactive;
    int m_current = -1;
    int m_rowBeforeInsert = -1;
    bool m_modified = false;
    bool m_internal = false;
    QString m_errorText;
};
