/*
 * Builds the SQL that creates the embedded engine's tables, indexes and view, each with IF NOT
 * EXISTS, and runs it on a database. preaderTable generates PREADER's column list from
 * ReaderColumns. dateColumn and textColumn add CHECK constraints, because SQLite treats declared
 * types and widths only as hints and would otherwise store any value. CreateEmbeddedSchema runs
 * EmbeddedSchemaStatements in order on one query and stops at the first failure.
 */
#include "schema.h"

#include "readercolumns.h"

#include <stationerror.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace {

QString dateColumn(const QString& name)
{
    // GLOB checks the shape, not the calendar: '2026-07-12' passes, and so does '2026-07-12 08:30'
    // because the trailing * lets a time follow, while '12.07.2026' fails.
    return QStringLiteral("%1 DATE CHECK (%1 IS NULL OR %1 GLOB "
                          "'[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9]*')")
        .arg(name);
}

QString textColumn(const QString& name, int width)
{
    // SQLite's length counts characters, so with this CHECK a VARCHAR(5) refuses a sixth character
    // that the declared width alone would accept.
    return QStringLiteral("%1 VARCHAR(%2) CHECK (length(%1) <= %2)").arg(name).arg(width);
}

QString preaderTable()
{
    using namespace ReaderColumns;
    // The fixed columns and the loops below set the table's column order: all SQLn and MSGn pairs,
    // then the CIKSINn, NOTETn and NOTACIKn triples, then the KAYITDONSUNn flags.
    QStringList columns {
        id() + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT"),
        readerId() + QStringLiteral(" INTEGER"),
        textColumn(departmentCode(), 5),
        textColumn(direction(), 5),
        exitCheck() + QStringLiteral(" SMALLINT"),
    };
    for (int n = 1; n <= ControlCount; ++n)
        columns << statement(n) + QStringLiteral(" TEXT") << textColumn(message(n), 255);
    for (int n = 1; n <= ControlCount; ++n) {
        columns << letThrough(n) + QStringLiteral(" BIT") << takeNote(n) + QStringLiteral(" BIT")
                << textColumn(noteText(n), 50);
    }
    for (int n = 1; n <= ControlCount; ++n)
        columns << refuseOnRow(n) + QStringLiteral(" BIT");
    // With ControlCount at 10, this gives 5 fixed columns plus 20, 30 and 10 generated ones, 65 in
    // all.
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\n  %2)")
        .arg(table(), columns.join(QStringLiteral(",\n  ")));
}

}

QStringList EmbeddedSchemaStatements()
{
    // Every table comes before the indexes and the view that name it, so the list only works in
    // this order.
    return {
        preaderTable(),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS GIRISKART ("
            "GIRISKARTID INTEGER PRIMARY KEY, KARTNO VARCHAR(100) NOT NULL, PUYENO INTEGER, "
            "GIRDI INTEGER DEFAULT 0, GSAAT VARCHAR(8), CIKTI INTEGER DEFAULT 0, CSAAT "
            "VARCHAR(8))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS PTURNIKEGC ("
                       "PTURNIKEGCID INTEGER PRIMARY KEY AUTOINCREMENT, GIRISKARTID INTEGER, "
                       "KARTNO VARCHAR(100), "
                       "%1, GSAAT VARCHAR(8), GRID INTEGER, GDEPKODU VARCHAR(5), ICERIDE CHAR(1), "
                       "AKTIVITE VARCHAR(20), ADISOYADI VARCHAR(100), "
                       "%2, CSAAT VARCHAR(8), CDEPKODU VARCHAR(5), CRID INTEGER)")
            .arg(dateColumn(QStringLiteral("GTARIH")), dateColumn(QStringLiteral("CTARIH"))),
        QStringLiteral("CREATE TABLE IF NOT EXISTS PMUSTERI ("
                       "PMUSTERIID INTEGER PRIMARY KEY, KARTNO VARCHAR(100), PFOLYOTURID INTEGER, "
                       "BLOKE INTEGER DEFAULT 0, ADISOYADI VARCHAR(100))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS PMUSTERISL ("
                       "PMUSTERISLID INTEGER PRIMARY KEY AUTOINCREMENT, FOLYONO INTEGER, %1, "
                       "SAAT VARCHAR(8), KISINO INTEGER, DEPT VARCHAR(10), ENO VARCHAR(10), NOTE "
                       "VARCHAR(100), "
                       "YIYECEK NUMERIC DEFAULT 0, ICECEK NUMERIC DEFAULT 0, BORC NUMERIC DEFAULT "
                       "0, YETKILI VARCHAR(10))")
            .arg(dateColumn(QStringLiteral("TARIH"))),
        QStringLiteral("CREATE TABLE IF NOT EXISTS PTARIH (%1)")
            .arg(dateColumn(QStringLiteral("TARIH"))),
        // The card lookup, and the operators' searches of a card's passages.
        QStringLiteral("CREATE INDEX IF NOT EXISTS GIRISKART_KARTNO ON GIRISKART (KARTNO)"),
        // The open passages only (ICERIDE = 'E'): the exit's search by card and department,
        // and operators' searches of a card that is inside. They stay as small as the crowd on
        // site however many passages the table keeps, so writing a passage stays cheap.
        QStringLiteral("CREATE INDEX IF NOT EXISTS PTURNIKEGC_OPEN ON PTURNIKEGC (GIRISKARTID, "
                       "GDEPKODU) WHERE ICERIDE = 'E'"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS PTURNIKEGC_KARTNO ON PTURNIKEGC (KARTNO) WHERE "
                       "ICERIDE = 'E'"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS PMUSTERI_KARTNO ON PMUSTERI (KARTNO)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS PMUSTERISL_FOLYONO ON PMUSTERISL (FOLYONO)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS PTARIH_TARIH ON PTARIH (TARIH)"),
        QStringLiteral(
            "CREATE VIEW IF NOT EXISTS VAQ_GUNLUK_SAHADA_KALANLAR AS "
            "SELECT M.KARTNO AS KARTNO, M.PMUSTERIID AS PMUSTERIID, "
            "(SELECT SUM(S.BORC) FROM PMUSTERISL S WHERE S.FOLYONO = M.PMUSTERIID) AS TBORC "
            "FROM PMUSTERI M WHERE M.PFOLYOTURID IN (1,2,3) "
            "AND (SELECT SUM(S.BORC) FROM PMUSTERISL S WHERE S.FOLYONO = M.PMUSTERIID) > 0"),
    };
}

void CreateEmbeddedSchema(QSqlDatabase& db)
{
    QSqlQuery query(db);
    // There is no transaction, so a failure leaves the objects already created in place, and IF
    // NOT EXISTS lets the next connect carry on from there.
    for (const QString& statement : EmbeddedSchemaStatements()) {
        // QSqlError::text joins the driver's and the database's words; the file name tells which
        // database refused.
        if (!query.exec(statement))
            throw StationError(QStringLiteral("Cannot create the station's tables in %1: %2")
                                   .arg(db.databaseName(), query.lastError().text()));
    }
}
