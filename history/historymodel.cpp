/*
 * Holds the journal events that pass the current filter as a table model and fills it one page at
 * a time. setFilter clears the rows and calls requestPage, which posts a query to the reader
 * thread for up to PageSize events after the last row held. The answer comes back to this thread
 * through a queued call to addPage, which appends the rows. A generation number, raised on each
 * filter change, makes addPage and the error path drop answers to an older filter. canFetchMore
 * and fetchMore let the view ask for the next page only after a full page and while no request is
 * outstanding.
 */
#include "historymodel.h"

#include <journalreader.h>
#include <journalreaderthread.h>

#include <QBrush>
#include <QColor>
#include <QPointer>

HistoryModel::HistoryModel(JournalReaderThread& reader, QObject* parent)
    : QAbstractTableModel(parent)
    , m_reader(reader)
{
}

void HistoryModel::setFilter(const JournalFilter& filter)
{
    // The reset around the clear tells the view the rows are gone. Raising the generation makes
    // any page still on its way for the old filter be ignored.
    beginResetModel();
    m_filter = filter;
    m_events.clear();
    m_more = false;
    ++m_generation;
    endResetModel();
    requestPage();
}

void HistoryModel::requestPage()
{
    m_loading = true;
    // The query is given the last event held as the point to continue from, or null for the first
    // page.
    std::optional<JournalEvent> after;
    if (!m_events.isEmpty())
        after = m_events.last();
    const int generation = m_generation;
    // The closures run later and carry a QPointer and a copy of the filter instead of this.
    QPointer<HistoryModel> self(this);
    m_reader.post(
        [self, generation, filter = m_filter, after](JournalReader& reader) {
            const QList<JournalEvent> events
                = reader.query(filter, PageSize, after ? &*after : nullptr);
            QMetaObject::invokeMethod(
                self, [self, generation, events] { self->addPage(generation, events); },
                Qt::QueuedConnection);
        },
        [self, generation](const QString& message) {
            QMetaObject::invokeMethod(
                self,
                [self, generation, message] {
                    // An error for an older filter is dropped, so it neither clears the loading
                    // flag of the current request nor shows a message about a filter no longer in
                    // use.
                    if (generation != self->m_generation)
                        return;
                    self->m_loading = false;
                    emit self->failed(message);
                },
                Qt::QueuedConnection);
        });
}

void HistoryModel::addPage(int generation, const QList<JournalEvent>& events)
{
    if (generation != m_generation)
        return;
    m_loading = false;
    // A full page means more may follow: 200 events set m_more, and 150 clear it. A last page of
    // exactly 200 therefore leads to one more request, which returns empty.
    m_more = events.size() == PageSize;
    if (!events.isEmpty()) {
        // The bounds are inclusive, hence the -1. With 200 rows held and 200 arriving, this
        // announces rows 200 to 399. An empty page inserts nothing but still emits pageLoaded.
        beginInsertRows({}, m_events.size(), m_events.size() + events.size() - 1);
        m_events << events;
        endInsertRows();
    }
    emit pageLoaded();
}

int HistoryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_events.size());
}

int HistoryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_events.size())
        return {};
    const JournalEvent& e = m_events.at(index.row());
    if (role == Qt::BackgroundRole) {
        switch (e.kind) {
        case EventKind::CardAllowed:
            return QBrush(QColor(255, 250, 205)); // the panels' yellow, lightened
        case EventKind::CardRefused:
        case EventKind::CardFailed:
        case EventKind::RelayFailed:
            return QBrush(QColor(255, 224, 224));
        default:
            return {};
        }
    }
    if (role == Qt::ToolTipRole && index.column() == Message)
        return e.text;
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case Time:
        return e.time.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    case Kind:
        // A refusal with a positive statement value shows that value in brackets after the
        // caption.
        return e.kind == EventKind::CardRefused && e.statement > 0
            ? QStringLiteral("%1 (%2)").arg(eventKindCaption(e.kind)).arg(e.statement)
            : eventKindCaption(e.kind);
    case Reader:
        // A negative reader id gives an empty cell.
        return e.reader < 0 ? QVariant() : QVariant(e.reader);
    case Card:
        return e.card;
    case Department:
        return e.department;
    case Direction:
        // The direction codes G and C get words; any other code is shown as stored.
        return e.direction == u"G" ? QStringLiteral("Giriş")
            : e.direction == u"C"  ? QStringLiteral("Çıkış")
                                   : e.direction;
    case Message:
        // Newlines become spaces so the cell stays on one line; the tooltip keeps the text as it
        // is.
        return QString(e.text).replace(u'\n', u' ');
    case Sequence:
        return e.sequence;
    default:
        return {};
    }
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Time:
        return QStringLiteral("Zaman");
    case Kind:
        return QStringLiteral("Sonuç");
    case Reader:
        return QStringLiteral("Okuyucu");
    case Card:
        return QStringLiteral("Kart No");
    case Department:
        return QStringLiteral("Departman");
    case Direction:
        return QStringLiteral("Yön");
    case Message:
        return QStringLiteral("Mesaj");
    case Sequence:
        return QStringLiteral("Sıra");
    default:
        return {};
    }
}

bool HistoryModel::canFetchMore(const QModelIndex& parent) const
{
    // Only the top level has rows, and no second request starts while one is running.
    return !parent.isValid() && m_more && !m_loading;
}

void HistoryModel::fetchMore(const QModelIndex& parent)
{
    if (canFetchMore(parent))
        requestPage();
}
