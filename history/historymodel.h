#pragma once

#include <journalevent.h>
#include <journalfilter.h>

#include <QAbstractTableModel>
#include <QList>

class JournalReaderThread;

// The journal's events that pass a filter, newest first, for the history window's grid. Rows
// come a page at a time from the journal reader's thread: the first page when the filter is
// set, the next ones as the view scrolls (canFetchMore / fetchMore). An answer to an earlier
// filter is ignored. User-interface thread only.
class HistoryModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Time, Kind, Reader, Card, Department, Direction, Message, Sequence, ColumnCount };
    static constexpr int PageSize = 200;

    HistoryModel(JournalReaderThread& reader, QObject* parent = nullptr);

    // Forgets the rows and loads the first page of the new filter.
    void setFilter(const JournalFilter& filter);
    const JournalFilter& filter() const { return m_filter; }
    const JournalEvent& eventAt(int row) const { return m_events.at(row); }
    bool loading() const { return m_loading; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    // A page arrived (possibly empty).
    void pageLoaded();
    void failed(const QString& message);

private:
    void requestPage();
    void addPage(int generation, const QList<JournalEvent>& events);

    JournalReaderThread& m_reader;
    JournalFilter m_filter;
    QList<JournalEvent> m_events;
    int m_generation = 0;
    bool m_loading = false;
    bool m_more = false;
};
