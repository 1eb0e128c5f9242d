#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

class Connection;
class QThread;

// Guests inside now in one department: the passages of the facility database still open.
struct DepartmentCount {
    QString department;
    int inside = 0;
    bool operator==(const DepartmentCount&) const = default;
};
using InsideCounts = QList<DepartmentCount>;

Q_DECLARE_METATYPE(InsideCounts)

// Counts the guests inside per department in the facility database every few seconds, on a
// thread of its own (never the window's or the engine's), with a connection of its own made
// from the station's settings file like the station's (each connect reads the settings).
// counted() and failed() arrive on the thread that created the counter. A failed count
// reports the database's words and the next count connects again.
class InsideCounter : public QObject {
    Q_OBJECT

public:
    // `executablePath` places the settings file, as for the station.
    explicit InsideCounter(
        QString executablePath, int intervalMs = 5000, QObject* parent = nullptr);
    ~InsideCounter() override;

    // Counts at once, then every interval.
    void start();

    // The statement: open passages per department; the same text on both engines.
    static QString statement();
    // One count on the calling thread. Throws StationError with the database's words.
    static InsideCounts count(Connection& connection);

signals:
    void counted(const InsideCounts& counts);
    void failed(const QString& message);

private:
    QString m_executablePath;
    int m_intervalMs;
    QThread* m_thread = nullptr;
    QObject* m_worker = nullptr;
};
