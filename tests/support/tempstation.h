#pragma once

#include <connection.h>
#include <settings.h>
#include <settingsvalues.h>
#include <statements.h>

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A station folder in a temporary directory: the settings file of an executable named
// "gatestation" there, and the data modules on the embedded engine (the database file
// VEDIZEVU.db beside it unless the settings say otherwise). Statements sent through statements are
// recorded in `sentStatements`.
struct TempStation {
    QTemporaryDir dir;
    Settings settings { dir.path() + QStringLiteral("/gatestation") };
    SettingsValues values;
    Connection connection { settings, values };
    Statements statements { connection, values };
    QStringList sentStatements;

    TempStation()
    {
        statements.setStatementObserver([this](const QString& s) { sentStatements << s; });
    }

    QString iniPath() const { return settings.path(); }

    void writeIni(const QByteArray& content) const
    {
        QFile file(iniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QByteArray readIni() const
    {
        QFile file(iniPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Runs a statement directly on the connection (no recording), failing the test with the
    // database's message when it fails.
    void exec(const QString& sql)
    {
        connection.ensureConnected();
        QSqlQuery query(connection.DB());
        ASSERT_TRUE(query.exec(sql))
            << sql.toStdString() << ": " << query.lastError().text().toStdString();
    }

    // The first column of every row of a query, as text.
    QStringList column(const QString& sql)
    {
        connection.ensureConnected();
        QSqlQuery query(connection.DB());
        EXPECT_TRUE(query.exec(sql))
            << sql.toStdString() << ": " << query.lastError().text().toStdString();
        QStringList values;
        while (query.next())
            values << (query.value(0).isNull() ? QStringLiteral("NULL")
                                               : query.value(0).toString());
        return values;
    }
};
