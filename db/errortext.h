#pragma once

#include <QSqlError>
#include <QString>

// What an operator is shown for a failed statement: the database's own words when there are
// any, the driver's otherwise.
inline QString errorText(const QSqlError& error)
{
    const QString database = error.databaseText().trimmed();
    return database.isEmpty() ? error.text().trimmed() : database;
}
