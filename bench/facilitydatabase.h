#pragma once

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <cstdio>

// The facility databases the benchmarks share: `cards` entry cards (numbers "%08d" from 1),
// a customer per card and `passages` closed passages spread over the past years. Kept in
// $TMPDIR (or /tmp) as gatestation-bench-<cards>.db and reused by later runs, since the large
// one takes a few minutes to build. Two benchmarks that use the same file must not run at once.
namespace facility {

inline void run(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
}

inline QString databaseFile(int cards)
{
    return QDir::tempPath() + QStringLiteral("/gatestation-bench-%1.db").arg(cards);
}

// Fills a database that has the station's schema and nothing else.
inline void fill(QSqlDatabase& db, int cards, long long passages)
{
    std::fprintf(stderr, "building %s (%d cards, %lld passages)...\n",
        qPrintable(db.databaseName()), cards, passages);
    run(db, QStringLiteral("BEGIN"));
    run(db,
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < %1) "
                       "INSERT INTO GIRISKART (GIRISKARTID, KARTNO, PUYENO) SELECT i, "
                       "printf('%08d', i), i FROM n")
            .arg(cards));
    run(db,
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < %1) "
                       "INSERT INTO PMUSTERI (PMUSTERIID, KARTNO, PFOLYOTURID) SELECT i, "
                       "printf('%08d', i), 1 + i % 4 FROM n")
            .arg(cards));
    run(db,
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < %1) "
            "INSERT INTO PTURNIKEGC (GIRISKARTID, KARTNO, GTARIH, GSAAT, GRID, GDEPKODU, "
            "ICERIDE, AKTIVITE, ADISOYADI, CTARIH, CSAAT, CDEPKODU, CRID) "
            "SELECT 1 + i % %2, printf('%08d', 1 + i % %2), date('2020-01-01', '+' || (i / "
            "5000) || ' days'), '10:00', 1, '10', 'H', 'ZAVO', '', "
            "date('2020-01-01', '+' || (i / 5000) || ' days'), '12:00', '10', 2 FROM n")
            .arg(passages)
            .arg(cards));
    run(db, QStringLiteral("INSERT INTO PTARIH (TARIH) VALUES ('2026-12-07')"));
    run(db, QStringLiteral("COMMIT"));
    run(db, QStringLiteral("ANALYZE"));
}

} // namespace facility
