/*
 * Presents the PREADER table as a dataset with a current row and a Browse, Edit or Insert state,
 * on top of QSqlTableModel in manual-submit mode. Edits arrive through setData, and fieldsChanged
 * marks the current row modified and enters Edit. Moves and appends first leave the pending row
 * through leavePending, which posts it when modified and drops it otherwise. Posting submits the
 * cached changes, rereads every row and finds the current row again by ID. m_internal silences
 * fieldsChanged during the model's own writes, and failures keep a message in m_errorText.
 */
#include "readerdataset.h"

#include <QScopedValueRollback>
#include <QSet>
#include <QSqlError>
#include <QSqlRecord>
#include <algorithm>

namespace {

const QString TableName = QStringLiteral("PREADER");
const QString IdColumn = QStringLiteral("ID");
const QString RidColumn = QStringLiteral("RID");

}

ReaderDataset::ReaderDataset(const QSqlDatabase& db, QObject* parent)
    : QSqlTableModel(parent, db)
{
    // Nothing reaches the database until submitAll, so dropPending can still revert a pending row.
    setEditStrategy(OnManualSubmit);
    connect(this, &QAbstractItemModel::dataChanged, this, &ReaderDataset::fieldsChanged);
}

QString ReaderDataset::selectStatement() const { return QStringLiteral("SELECT * FROM PREADER"); }

bool ReaderDataset::Open()
{
    if (active())
        return true;
    m_errorText.clear();
    // The field list is read from the database here, not at construction: the connection
    // may have been closed when the window was made.
    setTable(TableName);
    if (!select())
        return fail(lastError());
    // Rows are counted and searched by index throughout, so the whole table is fetched, not just
    // the driver's first batch.
    fetchEverything();
    m_modified = false;
    setState(State::Browse);
    setCurrent(rowCount() > 0 ? 0 : -1);
    return true;
}

QVariant ReaderDataset::fieldValue(const QString& column) const
{
    if (m_current < 0)
        return {};
    return data(index(m_current, fieldIndex(column)), Qt::EditRole);
}

bool ReaderDataset::Append()
{
    if (!active())
        return false;
    if (!CheckBrowseMode())
        return false;
    const int before = m_current;
    {
        QScopedValueRollback internal(m_internal, true);
        if (!insertRow(rowCount()))
            return fail(lastError());
    }
    // Remembered so cancelling the new row returns to where the operator was.
    m_rowBeforeInsert = before;
    m_modified = false;
    m_current = rowCount() - 1;
    setState(State::Insert);
    setCurrent(m_current);
    return true;
}

void ReaderDataset::Edit()
{
    if (!active() || editing())
        return;
    // On an empty table, editing starts a new row instead.
    if (rowCount() == 0) {
        Append();
        return;
    }
    m_modified = false;
    setState(State::Edit);
}

bool ReaderDataset::Post()
{
    // The UpdateRecord callback runs before the state check, so any value it writes into the model
    // is posted with the rest.
    runUpdateRecord();
    if (!editing())
        return true;
    if (!postPending())
        return false;
    setCurrent(m_current);
    return true;
}

void ReaderDataset::Cancel()
{
    if (!editing())
        return;
    dropPending();
    setCurrent(m_current);
}

bool ReaderDataset::Delete()
{
    if (!active() || m_current < 0)
        return true;
    return DeleteRows({ m_current });
}

bool ReaderDataset::DeleteRows(QList<int> rows)
{
    if (!active())
        return true;
    m_errorText.clear();
    // Out-of-range rows are removed, then the rest are sorted and deduplicated: {3, -1, 1, 3}
    // becomes {1, 3}.
    rows.removeIf([this](int row) { return row < 0 || row >= rowCount(); });
    if (rows.isEmpty())
        return true;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    const int firstRow = rows.first();

    // Rows are found again by key: leaving the pending row may reread the table.
    QVariantList ids;
    for (int row : rows) {
        // The pending new row has no ID to find it by; dropPending removes it instead.
        if (!(m_state == State::Insert && row == m_current))
            ids << idAt(row);
    }
    // When the current row is among those deleted, it is dropped; otherwise it must be posted
    // first, and a refused post cancels the delete.
    if (editing()) {
        if (rows.contains(m_current)) {
            dropPending(); // its changes go with the row
        } else if (!leavePending()) {
            setCurrent(m_current);
            return false;
        }
    }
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
    // Removed from the bottom up, so each removal leaves the lower row numbers valid.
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
            select();
            fetchEverything();
            setCurrent(std::min(m_current, int(rowCount()) - 1));
            return fail(error);
        }
    }
    fetchEverything();
    // The row that took the place of the first deleted row becomes current, or the last row when
    // deletion reached the end.
    setCurrent(rowCount() == 0 ? -1 : std::min(firstRow, int(rowCount()) - 1));
    return true;
}

bool ReaderDataset::MoveTo(int row)
{
    if (!active() || row < 0 || row >= rowCount())
        return false;
    if (row == m_current)
        return true;
    // The target is never the pending new row: that row is the current one.
    const QVariant targetId = idAt(row);
    if (!leavePending())
        return false;
    // Looked up again by ID because posting may reread the rows. If the target is gone, the same
    // row number is used, clamped to the last row.
    int newRow = rowOfId(targetId);
    if (newRow < 0)
        newRow = std::min(row, int(rowCount()) - 1);
    setCurrent(newRow);
    return true;
}

bool ReaderDataset::CheckBrowseMode()
{
    const bool wasEditing = editing();
    if (!leavePending())
        return false;
    // Only a row that was pending is announced again, since leavePending may have moved it.
    if (wasEditing)
        setCurrent(m_current);
    return true;
}

bool ReaderDataset::leavePending()
{
    runUpdateRecord();
    if (!editing())
        return true;
    // A pending row nobody changed is dropped, so a blank appended row never reaches the database.
    if (m_modified)
        return postPending();
    dropPending();
    return true;
}

QVariant ReaderDataset::data(const QModelIndex& index, int role) const
{
    if (role == Qt::TextAlignmentRole) {
        const QString name = record().fieldName(index.column());
        if (name == IdColumn || name == RidColumn || name == QLatin1String("CKONTROL"))
            return int(Qt::AlignRight | Qt::AlignVCenter);
    }
    return QSqlTableModel::data(index, role);
}

Qt::ItemFlags ReaderDataset::flags(const QModelIndex& index) const
{
    Qt::ItemFlags result = QSqlTableModel::flags(index);
    if (index.column() == fieldIndex(IdColumn))
        result &= ~Qt::ItemIsEditable;
    return result;
}

QVariant ReaderDataset::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Vertical)
        return QSqlTableModel::headerData(section, orientation, role);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    // Only the current row's header shows a mark, with a different mark for Insert, Edit and
    // Browse.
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

void ReaderDataset::fieldsChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    if (m_internal || !active())
        return;
    if (m_current < topLeft.row() || m_current > bottomRight.row())
        return;
    m_modified = true;
    if (m_state == State::Browse)
        setState(State::Edit);
}

void ReaderDataset::runUpdateRecord()
{
    if (UpdateRecord && active())
        UpdateRecord();
}

bool ReaderDataset::postPending()
{
    m_errorText.clear();
    const int row = m_current;
    // In Edit, when the model holds no cached change, the row returns to Browse without a submit.
    if (m_state == State::Edit && !isDirty()) {
        // Nothing was changed: there is nothing to write.
        m_modified = false;
        setState(State::Browse);
        return true;
    }

    QVariant keptId;
    // Every other row's ID is collected, so after the reread the inserted row is recognised as the
    // one ID not seen before, wherever it lands.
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
            // Writing NULL to RID gives the cached row at least one changed field.
            setData(index(row, fieldIndex(RidColumn)), QVariant());
        }
    } else {
        keptId = idAt(row);
    }

    {
        QScopedValueRollback internal(m_internal, true);
        // On failure the state stays Edit or Insert with the cache intact, so the operator can
        // correct the row and post again.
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
    if (newRow < 0)
        newRow = std::min(row, int(rowCount()) - 1);
    m_current = newRow;
    m_modified = false;
    setState(State::Browse);
    return true;
}

void ReaderDataset::dropPending()
{
    const bool inserting = m_state == State::Insert;
    {
        QScopedValueRollback internal(m_internal, true);
        // For an inserted row, revertRow also removes it from the model.
        if (isDirty())
            revertRow(m_current);
    }
    if (inserting) {
        // Example: row 4 was current, Append added row 10, and Cancel returns to 4. If row 4 no
        // longer exists, the last row is used.
        m_current = m_rowBeforeInsert >= 0 && m_rowBeforeInsert < rowCount() ? m_rowBeforeInsert
                                                                             : int(rowCount()) - 1;
    }
    m_modified = false;
    setState(State::Browse);
}

bool ReaderDataset::fail(const QSqlError& error)
{
    // The database's own words when there are any; the driver's otherwise.
    m_errorText = error.databaseText().trimmed();
    if (m_errorText.isEmpty())
        m_errorText = error.text().trimmed();
    if (m_errorText.isEmpty())
        m_errorText = QStringLiteral("The database refused the operation on table PREADER.");
    return false;
}

void ReaderDataset::fetchEverything()
{
    while (canFetchMore())
        fetchMore();
}

void ReaderDataset::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    // Only the current row's header depends on the state, so only it is repainted.
    if (m_current >= 0 && m_current < rowCount())
        emit headerDataChanged(Qt::Vertical, m_current, m_current);
    emit stateChanged(state);
}

void ReaderDataset::setCurrent(int row)
{
    // The requested row is clamped: 7 with 5 rows becomes 4, -3 becomes 0, and an empty table
    // gives -1.
    m_current = rowCount() == 0 ? -1 : std::clamp(row, 0, int(rowCount()) - 1);
    if (rowCount() > 0)
        emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
    emit currentRowChanged(m_current);
}

QVariant ReaderDataset::idAt(int row) const
{
    return data(index(row, fieldIndex(IdColumn)), Qt::EditRole);
}

int ReaderDataset::rowOfId(const QVariant& id) const
{
    if (id.isNull())
        return -1;
    for (int r = 0; r < rowCount(); ++r) {
        const QVariant value = idAt(r);
        // IDs are compared as 64-bit integers, so an ID read as text still matches the same
        // number; NULL IDs never match.
        if (!value.isNull() && value.toLongLong() == id.toLongLong())
            return r;
    }
    return -1;
}
