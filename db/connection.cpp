#include "connection.h"

#include "odbchandles.h"
#include "schema.h"
#include <settings.h>
#include <settingsvalues.h>
#include <stationerror.h>

#include <QAtomicInt>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

QAtomicInt connectionCounter;

// Native codes of a broken or silent link: FreeTDS (20003 timeout, 20004 read failed, 20006
// write failed, 20047 connection dead), Microsoft's driver (the Windows socket errors 10053,
// 10054, 10060 and 10061, and 233 / -2 for "no process on the other end" and a timeout).
bool linkNativeCode(const QString& code)
{
    static const QStringList codes { QStringLiteral("20003"), QStringLiteral("20004"),
        QStringLiteral("20006"), QStringLiteral("20047"), QStringLiteral("10053"),
        QStringLiteral("10054"), QStringLiteral("10060"), QStringLiteral("10061"),
        QStringLiteral("233"), QStringLiteral("-2") };
    return codes.contains(code.trimmed());
}

// SQLite's companions of a database file. Without their database they are orphans, and
// SQLite would replay an orphaned -wal or -journal into a new file of the same name.
const char* const companionSuffixes[] = { "-wal", "-shm", "-journal" };

sqlite3* sqliteHandle(const QSqlDatabase& db)
{
    if (!db.isValid() || !db.driver() || db.driver()->dbmsType() != QSqlDriver::SQLite)
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

const QString ReopeningNotice = QStringLiteral(" Veritabanı yeniden açılıyor.");

}

FailureKind classifyFailure(const FailureShape& shape, Liveness liveness)
{
    switch (liveness) {
    case Liveness::Dead:
        return FailureKind::LinkDead;
    case Liveness::Alive:
        return FailureKind::StatementFailed;
    case Liveness::Unknown:
        break;
    }
    const QString state = shape.sqlState.trimmed().toUpper();
    const bool linkState = state.startsWith(u"08") || state == u"HYT00" || state == u"HYT01";
    return shape.type == QSqlError::ConnectionError || linkState || linkNativeCode(shape.nativeCode)
        ? FailureKind::LinkDead
        : FailureKind::StatementFailed;
}

QString OdbcQuote(const QString& value)
{
    static const QString special = QStringLiteral(";{}=");
    const bool plain = std::none_of(value.begin(), value.end(), [](QChar c) {
        return special.contains(c);
    }) && value == value.trimmed();
    if (plain)
        return value;
    QString quoted = value;
    quoted.replace(u'}', QStringLiteral("}}"));
    return u'{' + quoted + u'}';
}

QString OdbcConnectionString(const QString& driver, const ConnectionParams& params)
{
    const bool freeTds = driver.contains(u"FreeTDS", Qt::CaseInsensitive);
    QString server = params.server;
    QString port;
    if (freeTds) {
        const qsizetype comma = server.lastIndexOf(u',');
        if (comma > 0) {
            port = server.mid(comma + 1).trimmed();
            server = server.left(comma).trimmed();
        }
    }
    QString text = QStringLiteral("Driver=") + u'{'
        + QString(driver).replace(u'}', QStringLiteral("}}")) + u'}' + QStringLiteral(";Server=")
        + OdbcQuote(server);
    if (!port.isEmpty())
        text += QStringLiteral(";Port=") + OdbcQuote(port);
    text += QStringLiteral(";Database=") + OdbcQuote(params.database) + QStringLiteral(";UID=")
        + OdbcQuote(params.login) + QStringLiteral(";PWD=") + OdbcQuote(params.password) + u';';
    // A fixed protocol version: with version negotiation left to FreeTDS, a server that
    // accepts but never answers holds the connect far beyond the login timeout.
    if (freeTds)
        text += QStringLiteral("TDS_Version=7.4;ClientCharset=UTF-8;");
    return text;
}

Connection::Connection(Settings& settings, SettingsValues& values)
    : m_settings(settings)
    , m_values(values)
    , m_connectionName(QStringLiteral("FDM.DB.%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{
}

Connection::~Connection()
{
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
    }
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::removeDatabase(m_connectionName);
}

void Connection::open()
{
    ensureConnected();
    m_values.atConnect = ConnectValues::read(m_settings);
}

void Connection::prepareConnect()
{
    ConnectionParams params;
    params.database = m_settings.text(SettingKeys::DatabaseName);
    params.server = m_settings.text(SettingKeys::ServerName);
    params.login = m_settings.text(SettingKeys::LoginName);
    params.password = m_settings.text(SettingKeys::Password);

    const QString engineName = m_settings.text(SettingKeys::Engine);
    if (engineName.compare(u"SQL Server", Qt::CaseInsensitive) == 0) {
        m_engine = Engine::SqlServer;
    } else if (engineName.compare(u"SQLite", Qt::CaseInsensitive) == 0) {
        m_engine = Engine::Embedded;
    } else {
        throw StationError(
            QStringLiteral("Unknown database engine \"%1\" in %2 (section \"Database\", key "
                           "\"Engine\"): use \"SQLite\" or \"SQL Server\"")
                .arg(engineName, m_settings.path()));
    }

    const QString driver
        = m_engine == Engine::SqlServer ? QStringLiteral("QODBC") : QStringLiteral("QSQLITE");
    if (m_db.isValid() && m_db.driverName() != driver) {
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
    if (!m_db.isValid())
        m_db = QSqlDatabase::addDatabase(driver, m_connectionName);
    if (!m_db.isValid())
        throw StationError(QStringLiteral("The Qt SQL driver %1 is not installed").arg(driver));

    if (m_engine == Engine::Embedded) {
        const bool isPath = params.database.contains(u'/') || params.database.contains(u'\\');
        m_target = isPath ? params.database
                          : m_settings.folder() + params.database + QStringLiteral(".db");
        m_db.setDatabaseName(m_target);
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs));
    } else {
        const QString odbcDriver = m_settings.text(SettingKeys::OdbcDriver);
        m_queryTimeoutSeconds = std::max(1, m_settings.number(SettingKeys::QueryTimeout));
        m_target = QStringLiteral("server %1, database %2").arg(params.server, params.database);
        m_db.setDatabaseName(OdbcConnectionString(odbcDriver, params));
        m_db.setConnectOptions(
            QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(LoginTimeoutSeconds));
    }
}

void Connection::ensureConnected()
{
    if (connected()) {
        if (m_engine != Engine::Embedded)
            return;
        const FileChange change = fileChange();
        if (change == FileChange::None) {
            if (!m_walId.exists)
                m_walId = fileIdOf(walFile());
            return;
        }
        const bool cutOff = closeChangedFile(change);
        const QString path = QFileInfo(m_target).absoluteFilePath();
        switch (change) {
        case FileChange::Replaced:
            tellFileChanged(QStringLiteral("Veritabanı dosyası değiştirildi: %1.").arg(path));
            break;
        case FileChange::Deleted:
            tellFileChanged(QStringLiteral("Veritabanı dosyası silindi: %1.").arg(path));
            break;
        case FileChange::LogReplaced:
            tellFileChanged(
                QStringLiteral("Veritabanı günlük dosyası değiştirildi: %1-wal.").arg(path));
            break;
        case FileChange::LogDeleted:
            tellFileChanged(QStringLiteral("Veritabanı günlük dosyası silindi: %1-wal.").arg(path));
            break;
        case FileChange::None:
            break;
        }
        // The transaction's earlier writes went to the file that is gone: finishing it in the
        // new one would record half of it.
        if (cutOff)
            throw StationError(QStringLiteral("The database file %1 changed during the "
                                              "transaction; nothing of it was recorded")
                                   .arg(path));
    }
    prepareConnect();
    m_createdNewDatabase = false;
    if (m_engine == Engine::Embedded) {
        const QFileInfo file(m_target);
        if (!file.absoluteDir().exists())
            throw StationError(
                QStringLiteral("Cannot open the database file %1: its folder does not exist")
                    .arg(m_target));
        // An empty file is a new database too, unless its content still waits in the -wal.
        m_createdNewDatabase = !file.exists()
            || (file.size() == 0 && !QFileInfo::exists(m_target + QStringLiteral("-wal")));
        if (!file.exists())
            setOrphansAside(file.absoluteFilePath());
    }
    if (!m_db.open()) {
        const QString reason = m_db.lastError().text();
        throw StationError(m_engine == Engine::Embedded
                ? QStringLiteral("Cannot open the database file %1: %2").arg(m_target, reason)
                : QStringLiteral("Cannot connect to SQL Server (%1): %2").arg(m_target, reason));
    }
    if (m_engine == Engine::Embedded) {
        m_fileId = fileIdOf(m_target);
        m_walId = FileId();
    }
    if (m_engine == Engine::SqlServer) {
        // The station's date literals are month first; a login whose language reads dates
        // day first (Turkish, for one) would swap day and month. Drivers of other databases
        // reject the statement, which changes nothing.
        QSqlQuery(m_db).exec(QStringLiteral("SET DATEFORMAT mdy"));
    } else {
        try {
            QSqlQuery pragma(m_db);
            pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
            // Every commit reaches the disk before it returns, so a passage committed is kept
            // through a power cut (NORMAL would lose the last commits in WAL mode).
            pragma.exec(QStringLiteral("PRAGMA synchronous=FULL"));
            // 1 MB of pages: enough for the upper levels of the card and passage indexes (the
            // passage benchmark is no slower with it on 1 000 000 cards), and the station's
            // memory stays flat over a long day instead of filling a larger cache.
            pragma.exec(QStringLiteral("PRAGMA cache_size=-1024"));
            CreateEmbeddedSchema(m_db);
            // A new database leaves no log behind: if the operator puts the real file back
            // while the station is stopped, nothing of the empty one can be replayed into it.
            if (m_createdNewDatabase)
                pragma.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        } catch (...) {
            m_db.close();
            throw;
        }
        m_walId = fileIdOf(walFile());
        if (m_createdNewDatabase && m_onNewDatabase)
            m_onNewDatabase(QFileInfo(m_target).absoluteFilePath());
    }
}

void Connection::setOrphansAside(const QString& file)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    for (const char* suffix : companionSuffixes) {
        const QString companion = file + QLatin1String(suffix);
        if (QFileInfo::exists(companion))
            QFile::rename(companion, companion + QStringLiteral(".orphan-") + stamp);
    }
}

QString Connection::databaseFile() const
{
    return m_engine == Engine::Embedded ? QFileInfo(m_target).absoluteFilePath() : QString();
}

Liveness Connection::checkLink()
{
    if (m_engine == Engine::Embedded)
        return Liveness::Alive;
    if (!connected())
        return Liveness::Dead;
    if (OdbcHandles::connectionDead(m_db) == 1)
        return Liveness::Dead;
    QSqlQuery probe(m_db);
    probe.setForwardOnly(true);
    if (!probe.prepare(QString::fromUtf16(ProbeStatement)))
        return Liveness::Dead;
    OdbcHandles::setQueryTimeout(probe, ProbeTimeoutSeconds);
    return probe.exec() ? Liveness::Alive : Liveness::Dead;
}

void Connection::disconnect()
{
    if (m_db.isValid())
        m_db.close();
}

bool Connection::connected() const { return m_db.isValid() && m_db.isOpen(); }

Connection::FileId Connection::fileIdOf(const QString& path)
{
    FileId id;
#ifdef Q_OS_UNIX
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) == 0) {
        id.exists = true;
        id.device = quint64(status.st_dev);
        id.inode = quint64(status.st_ino);
    }
#else
    // SQLite opens its files on Windows without FILE_SHARE_DELETE: while the connection holds
    // them, they can be neither deleted nor renamed, so only presence is compared.
    id.exists = QFileInfo::exists(path);
#endif
    return id;
}

Connection::FileChange Connection::fileChange() const
{
    if (m_engine != Engine::Embedded || !connected())
        return FileChange::None;
    const FileId file = fileIdOf(m_target);
    if (!file.exists)
        return FileChange::Deleted;
    if (file != m_fileId)
        return FileChange::Replaced;
    if (!m_walId.exists)
        return FileChange::None;
    const FileId wal = fileIdOf(walFile());
    if (!wal.exists)
        return FileChange::LogDeleted;
    return wal == m_walId ? FileChange::None : FileChange::LogReplaced;
}

bool Connection::fileUnchanged() const { return fileChange() == FileChange::None; }

bool Connection::closeChangedFile(FileChange change)
{
    sqlite3* handle = sqliteHandle(m_db);
    const bool inTransaction = handle && !sqlite3_get_autocommit(handle);
    const FileId wal = fileIdOf(walFile());
    {
        QSqlQuery query(m_db);
        if (inTransaction)
            query.exec(QStringLiteral("ROLLBACK"));
        // What this connection committed may be only in its log, which is no longer at the
        // path or no longer read with its database: copy it into the database file it belongs
        // to. When only the log went, that is the file at the path, and nothing is lost.
        query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    // Closing deletes the -wal at the path, unless SQLite sees its database file moved. One
    // that is not this connection's belongs to the file now at the path (or is set aside
    // below): it must stay.
    if (handle && wal.exists && wal != m_walId) {
        int persist = 1;
        sqlite3_file_control(handle, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    }
    m_db.close();
    // This connection's log left at the path would be replayed into the file now there, and
    // another log beside this database's own file into it.
    if (change == FileChange::LogReplaced || (wal.exists && wal == m_walId))
        setOrphansAside(QFileInfo(m_target).absoluteFilePath());
    return inTransaction;
}

bool Connection::closeIfDamaged(const QSqlError& error)
{
    if (m_engine != Engine::Embedded || !connected())
        return false;
    bool numeric = false;
    const int primary = error.nativeErrorCode().toInt(&numeric) & 0xff;
    if (!numeric || (primary != SQLITE_CORRUPT && primary != SQLITE_NOTADB))
        return false;
    m_db.close();
    tellFileChanged(QStringLiteral("Veritabanı dosyası bozuk: %1 (%2).")
                        .arg(QFileInfo(m_target).absoluteFilePath(), error.text()));
    return true;
}

void Connection::tellFileChanged(const QString& message) const
{
    if (m_onFileChanged)
        m_onFileChanged(message + ReopeningNotice);
}
