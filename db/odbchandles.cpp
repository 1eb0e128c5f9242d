/*
 * Reaches the native ODBC handles behind Qt's SQL classes to do three things the Qt driver lacks:
 * set a statement's query timeout, read the SQLSTATE of its first diagnostic record, and ask
 * whether the connection is dead. statementOf and handleOf turn a query or a database into a raw
 * handle. They give null for SQLite or for a handle of an unexpected type, and the public
 * functions then answer false, empty or -1 without calling ODBC.
 */
#include "odbchandles.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlResult>

#ifdef Q_OS_WIN
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

namespace {

SQLHANDLE handleOf(const QVariant& handle)
{
    // Qt's ODBC driver wraps its handles as plain pointers.
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "void*") != 0
            && qstrcmp(handle.typeName(), "SQLHANDLE") != 0))
        return nullptr;
    // The variant holds the handle value itself, so its data is read as one SQLHANDLE.
    return *static_cast<const SQLHANDLE*>(handle.constData());
}

SQLHANDLE statementOf(const QSqlQuery& query)
{
    if (!query.driver() || query.driver()->dbmsType() == QSqlDriver::SQLite || !query.result())
        return nullptr;
    return handleOf(query.result()->handle());
}

}

namespace OdbcHandles {

bool setQueryTimeout(const QSqlQuery& query, int seconds)
{
    const SQLHANDLE statement = statementOf(query);
    if (!statement)
        return false;
    // ODBC takes an integer attribute in the pointer argument itself, and a timeout of 0 there
    // means no limit.
    const SQLRETURN r = SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT,
        reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(seconds)), SQL_IS_UINTEGER);
    return SQL_SUCCEEDED(r);
}

QString sqlState(const QSqlQuery& query)
{
    const SQLHANDLE statement = statementOf(query);
    if (!statement)
        return {};
    SQLCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    const SQLRETURN r
        = SQLGetDiagRec(SQL_HANDLE_STMT, statement, 1, state, &native, nullptr, 0, &length);
    if (!SQL_SUCCEEDED(r))
        return {};
    return QString::fromLatin1(reinterpret_cast<const char*>(state));
}

int connectionDead(const QSqlDatabase& db)
{
    if (!db.isValid() || !db.driver() || db.driverName() != QLatin1String("QODBC"))
        return -1;
    const SQLHANDLE connection = handleOf(db.driver()->handle());
    if (!connection)
        return -1;
    SQLUINTEGER dead = SQL_CD_FALSE;
    const SQLRETURN r
        = SQLGetConnectAttr(connection, SQL_ATTR_CONNECTION_DEAD, &dead, SQL_IS_UINTEGER, nullptr);
    if (!SQL_SUCCEEDED(r))
        return -1;
    return dead == SQL_CD_TRUE ? 1 : 0;
}

}
