/*
 * Keeps a QSqlTableModel over the reader table to a one-pending-row discipline: changes stay in
 * the model on manual submit, and a state (Browse, Insert, Edit) with a current-row index decides
 * whether leaving a row saves or drops it. The public operations route through leavePending,
 * savePending and dropPending, then call setCurrent, which clamps the row and emits
 * currentRowChanged. Because submitAll rereads the table, rows are found again by their id column
 * rather than by position. The m_internal flag mutes fieldsChanged while the model writes to
 * itself, so only outside setData calls mark the row modified.
 */
#include "readerdefinitionsmodel.h"

#include <errortext.h>
#include <readercolumns.h>

#include <QScopedValueRollback>
#include <QSet>
#include <QSqlError>
#include <QSqlRecord>
#include <algorithm>

ReaderDefinitionsModel::ReaderDefinitionsModel(const QSqlDatabase& db, QObject* parent)
    : QSqlTableModel(parent, db)
{
    // With any other strategy a cell edit would be written at once, and the Insert and Edit states
    // would have nothing to hold.
    setEditStrategy(OnManualSubmit);
    // Views and the widget mapper both report their edits through dataChanged, so either one can
    // turn a browsing row into Edit.
    connect(this, &QAbstractItemModel::dataChanged, this, &ReaderDefinitionsModel::fieldsChanged);
}

QString ReaderDefinitionsModel::selectStatement() const
{
    // Built by hand, so any filter or sort set on the model takes no part in the query.
    return QStringLiteral("SELECT * FROM ") + ReaderColumns::table();
}

bool ReaderDefinitionsModel::open()
{
    // A second call keeps the pending row, so showing the window again does not lose unsaved
    // input.
    if (isOpen())
        return true;
    m_errorText.clear();
    // The field list is read from the database here, not at construction: the connection
    // may have been closed when the window was made.
    setTable(ReaderColumns::table());
    if (!select())
        return fail(lastError());
    // select() may load only a first batch; the id scans in rowOfId and savePending need every row
    // loaded.
    fetchEverything();
    m_modified = false;
    setState(State::Browse);
    setCurrent(rowCount() > 0 ? 0 : -1);
    return true;
}

QVariant ReaderDefinitionsModel::fieldValue(const QString& column) const
{
    if (m_current < 0)
        return {};
    return data(index(m_current, fieldIndex(column)), Qt::EditRole);
}

bool ReaderDefinitionsModel::addRow()
{
    if (!isOpen())
        return false;
    // After the pending row is saved or dropped, its contents may have been reread or reverted, so
    // the current row is announced again before the new row is added.
    const bool wasEditing = isEditing();
    if (!leavePending())
        return false;
    if (wasEditing)
        setCurrent(m_current);
    // Remembered so that cancelling the new row returns to where the user was: on row 3 of 10, the
    // new row is 10 and cancel goes back to 3.
    const int before = m_current;
    {
        QScopedValueRollback internal(m_internal, true);
        if (!insertRow(rowCount()))
            return fail(lastError());
    }
    m_rowBeforeInsert = before;
    // An untouched new row stays unmodified, so leavePending drops it instead of inserting it.
    m_modified = false;
    m_current = rowCount() - 1;
    setState(State::Insert);
    setCurrent(m_current);
    return true;
}

void ReaderDefinitionsModel::startEdit()
{
    // Already pending: returning keeps m_modified, which would otherwise be reset and lose the
    // row's changes.
    if (!isOpen() || isEditing())
        return;
    if (rowCount() == 0) {
        // Its result is not checked; a refusal leaves only lastErrorText set.
        addRow();
        return;
    }
    // Entered unchanged, so leaving at once reverts the row instead of writing it.
    m_modified = false;
    setState(State::Edit);
}

bool ReaderDefinitionsModel::save()
{
    if (!isEditing())
        return true;
    if (!savePending())
        return false;
    // savePending may have moved the row after the reread; this announces the position it now has.
    setCurrent(m_current);
    return true;
}

void ReaderDefinitionsModel::cancel()
{
    if (!isEditing())
        return;
    dropPending();
    setCurrent(m_current);
}

bool ReaderDefinitionsModel::deleteRows(QList<int> rows)
{
    if (!isOpen())
        return true;
    m_errorText.clear();
    // Out-of-range rows are dropped and duplicates merged below: [5, 2, 5, -1] becomes [2, 5] with
    // firstRow 2.
    rows.removeIf([this](int row) { return row < 0 || row >= rowCount(); });
    if (rows.isEmpty())
        return true;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    const int firstRow = rows.first();

    // Rows are found again by key: leaving the pending row may reread the table.
    QVariantList ids;
    for (int row : rows) {
        // The pending new row has no id in the database; dropping it below is its whole deletion.
        if (!(m_state == State::Insert && row == m_current))
            ids << idAt(row);
    }
    if (isEditing()) {
        // A pending row that is not deleted is saved or dropped first, so that submitAll below
        // writes only the deletions; if saving is refused, nothing is deleted.
        if (rows.contains(m_current)) {
            dropPending(); // its changes go with the row
        } else if (!leavePending()) {
            setCurrent(m_current);
            return false;
        }
    }
    // Only the new row was chosen, and dropping it was enough.
    if (ids.isEmpty()) {
        setCurrent(m_current);
        return true;
    }

    QList<int> targets;
    for (const QVariant& id : ids) {
        const int row = rowOfId(id);
        if (row >= 0)
            targets << row;
    }
    // Removing from the highest index down means no removal can shift a row still waiting to be
    // removed.
    std::sort(targets.begin(), targets.end(), std::greater<>());
    {
        QScopedValueRollback internal(m_internal, true);
        for (int row : targets)
            removeRow(row);
        if (!submitAll()) {
            const QSqlError error = lastError();
            // Some rows may be gone already when one of several was refused: show what the
            // database holds now.
            revertAll();
            // revertAll undoes the marked removals, and select() rereads the table.
            select();
            fetchEverything();
            setCurrent(std::min(m_current, int(rowCount()) - 1));
            return fail(error);
        }
    }
    fetchEverything();
    // The row that takes the first deleted position becomes current, clamped: deleting rows 8 and
    // 9 of 10 leaves 8 rows and makes row 7 current.
    setCurrent(rowCount() == 0 ? -1 : std::min(firstRow, int(rowCount()) - 1));
    return true;
}

bool ReaderDefinitionsModel::moveTo(int row)
{
    if (!isOpen() || row < 0 || row >= rowCount())
        return false;
    // No move, so the pending row is neither saved nor dropped.
    if (row == m_current)
        return true;
    // The target is never the pending new row: that row is the current one.
    const QVariant targetId = idAt(row);
    if (!leavePending())
        return false;
    int newRow = rowOfId(targetId);
    if (newRow < 0)
        newRow = std::min(row, int(rowCount()) - 1);
    setCurrent(newRow);
    return true;
}

bool ReaderDefinitionsModel::leavePending()
{
    if (!isEditing())
        return true;
    // An edited row nobody changed is reverted, and an untouched new row is removed.
    if (m_modified)
        return savePending();
    dropPending();
    return true;
}

QVariant ReaderDefinitionsModel::data(const QModelIndex& index, int role) const
{
    if (role == Qt::TextAlignmentRole) {
        // Matched by field name, so the alignment follows the columns however they are ordered.
        const QString name = record().fieldName(index.column());
        if (name == ReaderColumns::id() || name == ReaderColumns::readerId()
            || name == ReaderColumns::exitCheck())
            return int(Qt::AlignRight | Qt::AlignVCenter);
    }
    return QSqlTableModel::data(index, role);
}

Qt::ItemFlags ReaderDefinitionsModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags result = QSqlTableModel::flags(index);
    // The id column is not editable in the model, so no cell editor opens on it.
    if (index.column() == fieldIndex(ReaderColumns::id()))
        result &= ~Qt::ItemIsEditable;
    return result;
}

QVariant ReaderDefinitionsModel::headerData(
    int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Vertical)
        return QSqlTableModel::headerData(section, orientation, role);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    // Only the current row shows an indicator; all others are blank.
    if (section != m_current)
        return QString();
    switch (m_state) {
    case State::Insert:
        return QStringLiteral("*");
    case State::Edit:
        return QStringLiteral("\u270E");
    default:
        return QStringLiteral("\u25BA");
    }
}

void ReaderDefinitionsModel::fieldsChanged(
    const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    // The model's own writes are marked by m_internal and never count as input.
    if (m_internal || !isOpen())
        return;
    // Changes that don't cover the current row leave the state and m_modified as they are.
    if (m_current < topLeft.row() || m_current > bottomRight.row())
        return;
    m_modified = true;
    if (m_state == State::Browse)
        setState(State::Edit);
}

bool ReaderDefinitionsModel::savePending()
{
    m_errorText.clear();
    const int row = m_current;
    // isDirty() covers the whole model; nothing waiting means returning to Browse without a
    // database call.
    if (m_state == State::Edit && !isDirty()) {
        // Nothing was changed: there is nothing to write.
        m_modified = false;
        setState(State::Browse);
        return true;
    }

    QVariant keptId;
    // The ids of all other rows are collected before the insert. After the reread, the new row is
    // the only id not in the set: ids {1, 2, 5} become {1, 2, 5, 6}, so the row holding 6 is
    // current.
    QSet<qlonglong> knownIds;
    if (m_state == State::Insert) {
        for (int r = 0; r < rowCount(); ++r) {
            if (r != row)
                knownIds.insert(idAt(r).toLongLong());
        }
        if (!m_modified) {
            // A new row nobody typed into still becomes a row: name one column, so that
            // the insert has something to write.
            QScopedValueRollback internal(m_internal, true);
            // Sets readerId to a null value with m_internal on, so the row gets a field to write
            // while still counting as untouched.
            setData(index(row, fieldIndex(ReaderColumns::readerId())), QVariant());
        }
    } else {
        keptId = idAt(row);
    }

    {
        QScopedValueRollback internal(m_internal, true);
        // On refusal the pending row keeps its state and values, and fail sets the message.
        if (!submitAll())
            return fail(lastError());
    }
    fetchEverything();

    int newRow = -1;
    if (m_state == State::Insert) {
        for (int r = 0; r < rowCount() && newRow < 0; ++r) {
            if (!knownIds.contains(idAt(r).toLongLong()))
                newRow = r;
        }
    } else {
        newRow = rowOfId(keptId);
    }
    // No row found: the old position is kept, clamped; on an empty table min gives -1.
    if (newRow < 0)
        newRow = std::min(row, int(rowCount()) - 1);
    // Set directly; callers of savePending announce the row with setCurrent.
    m_current = newRow;
    m_modified = false;
    setState(State::Browse);
    return true;
}

void ReaderDefinitionsModel::dropPending()
{
    const bool inserting = m_state == State::Insert;
    {
        QScopedValueRollback internal(m_internal, true);
        if (isDirty())
            revertRow(m_current);
    }
    if (inserting) {
        // Returns to the row before the insert if it still exists, otherwise to the last row, or
        // -1 when the table is empty.
        m_current = m_rowBeforeInsert >= 0 && m_rowBeforeInsert < rowCount() ? m_rowBeforeInsert
                                                                             : int(rowCount()) - 1;
    }
    m_modified = false;
    setState(State::Browse);
}

bool ReaderDefinitionsModel::fail(const QSqlError& error)
{
    m_errorText = errorText(error);
    // When the database gives no text, a message naming the table is used, so a refusal never
    // leaves lastErrorText empty.
    if (m_errorText.isEmpty())
        m_errorText = QStringLiteral("The database refused the operation on table %1.")
                          .arg(ReaderColumns::table());
    return false;
}

void ReaderDefinitionsModel::fetchEverything()
{
    while (canFetchMore())
        fetchMore();
}

void ReaderDefinitionsModel::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    // Only the current row's indicator depends on the state, so only its header section is
    // repainted.
    if (m_current >= 0 && m_current < rowCount())
        emit headerDataChanged(Qt::Vertical, m_current, m_current);
}

void ReaderDefinitionsModel::setCurrent(int row)
{
    // Clamped into range: with 5 rows, 9 becomes 4 and -3 becomes 0; an empty table gives -1.
    m_current = rowCount() == 0 ? -1 : std::clamp(row, 0, int(rowCount()) - 1);
    if (rowCount() > 0)
        emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
    // Emitted even when the row stays, so the controls show values that were reread or reverted.
    emit currentRowChanged(m_current);
}

QVariant ReaderDefinitionsModel::idAt(int row) const
{
    return data(index(row, fieldIndex(ReaderColumns::id())), Qt::EditRole);
}

int ReaderDefinitionsModel::rowOfId(const QVariant& id) const
{
    // A new row has a null id, which never matches any row.
    if (id.isNull())
        return -1;
    for (int r = 0; r < rowCount(); ++r) {
        const QVariant value = idAt(r);
        // Both sides are compared as 64-bit integers, so the same number held as int, qlonglong or
        // text still matches.
        if (!value.isNull() && value.toLongLong() == id.toLongLong())
            return r;
    }
    return -1;
}
