#pragma once

#include <QString>

class QSqlDatabase;
class QSqlQuery;

// What the Qt ODBC driver does not offer, done on its native handles (QSqlDriver::handle()
// is the connection's SQLHDBC, QSqlResult::handle() a statement's SQLHSTMT). Every function
// does nothing (or answers "unknown") for a query or connection of another driver.
namespace OdbcHandles {

// Sets SQL_ATTR_QUERY_TIMEOUT on a prepared query's statement. False when it could not.
bool setQueryTimeout(const QSqlQuery& query, int seconds);
// The SQLSTATE of the first diagnostic record of the query's statement, or empty.
QString sqlState(const QSqlQuery& query);
// SQL_ATTR_CONNECTION_DEAD: 1 dead, 0 alive, -1 when the driver does not say.
int connectionDead(const QSqlDatabase& db);

}
