#pragma once

#include <QSqlTableModel>

// tPReader: the rows of PREADER as the reader definitions window edits them, read with
// "SELECT * FROM PREADER" on the station's connection. A QSqlTableModel on OnManualSubmit:
// changes stay in the model until submitAll() writes them. On top of that it keeps the one
// rule Qt does not: at most one row is pending at a time, and it is the current row.
//   Browse  - nothing pending;
//   Insert  - a new row, appended and not yet in the database;
//   Edit    - the current row is being edited (changed or not yet).
// Leaving the pending row (moving to another row, adding one) saves it when it was changed
// and drops it when not (an untouched new row disappears). A change that reaches the model
// through setData on the current row puts a browsing model into Edit.
//
// The caller hands the input its controls still hold (an open cell editor, the widget
// mapper) to the model before every operation that may leave or save the pending row.
//
// Operations that reach the database return false when the database refused them;
// lastErrorText() then holds its message, and the pending row stays as it was. User-interface
// thread only; the connection must stay open while rows are read or written.
class ReaderDefinitionsModel : public QSqlTableModel {
    Q_OBJECT

public:
    enum class State { Closed, Browse, Insert, Edit };

    explicit ReaderDefinitionsModel(const QSqlDatabase& db, QObject* parent = nullptr);

    // Reads the rows when the model is not open; an open model is left as it is, with its
    // current row and any pending change. The first row becomes current.
    bool open();
    bool isOpen() const { return m_state != State::Closed; }
    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Insert || m_state == State::Edit; }
    // -1 when there is no row.
    int currentRow() const { return m_current; }
    QVariant fieldValue(const QString& column) const;

    // Leaves the pending row, then appends an empty row in Insert state.
    bool addRow();
    // Puts the current row into Edit state; on an empty model appends a row instead.
    void startEdit();
    // Writes the pending row. Nothing happens while browsing.
    bool save();
    // Drops the pending row's changes; a new row disappears.
    void cancel();
    // Deletes the given rows in the database at once.
    bool deleteRows(QList<int> rows);
    // Makes `row` current, leaving the pending row first.
    bool moveTo(int row);

    QString lastErrorText() const { return m_errorText; }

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

private:
    void fieldsChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    bool leavePending();
    bool savePending();
    void dropPending();
    bool fail(const QSqlError& error);
    void fetchEverything();
    void setState(State state);
    void setCurrent(int row);
    QVariant idAt(int row) const;
    int rowOfId(const QVariant& id) const;

    State m_state = State::Closed;
    int m_current = -1;
    int m_rowBeforeInsert = -1;
    bool m_modified = false;
    bool m_internal = false;
    QString m_errorText;
};
