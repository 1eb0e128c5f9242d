#include "stationapp.h"

#include <conta100library.h>
#include <journalsettings.h>
#include <readerswindow.h>
#include <stationerror.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QThread>
#include <QUrl>

namespace {

void openInTextEditor(const QString& path)
{
#ifdef Q_OS_WIN
    QProcess::startDetached(QStringLiteral("NotePad.Exe"), { path });
#else
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
#endif
}

}

StationApp::StationApp(const QString& executablePath, Options options)
    : m_settings(executablePath)
    , m_controller(
          options.controller ? std::move(options.controller) : std::make_unique<ContA100Library>())
    , m_journal(std::make_unique<Journal>(journalFilePath(m_settings), journalOptions(m_settings)))
    , m_engine(std::make_unique<EngineThread>(executablePath, *m_controller, m_mainWindow))
    , m_connection(m_settings, m_values)
{
    m_settings.setEditorLauncher(openInTextEditor);

    // The journal writes on a thread of its own; what it says reaches the window queued.
    QObject::connect(
        m_journal.get(), &Journal::problem, &m_mainWindow, [this](const QString& message) {
            const QString text = QStringLiteral("Olay kaydı yazılamıyor: ") + message;
            m_mainWindow.appendLog(text);
            m_mainWindow.showNotice(text);
        });
    QObject::connect(m_journal.get(), &Journal::recovered, &m_mainWindow, [this](qint64 dropped) {
        m_mainWindow.appendLog(
            QStringLiteral("Olay kaydı yeniden yazılıyor (%1 olay kaybedildi).").arg(dropped));
    });
    if (options.recordEvents)
        m_engine->station().setEventSink(
            [journal = m_journal.get()](JournalEvent event) { journal->record(std::move(event)); });
    m_mainWindow.setJournal(m_journal.get());
    JournalEvent started;
    started.kind = EventKind::StationStarted;
    started.text = QStringLiteral("İstasyon başladı");
    m_journal->record(started);
    m_mainWindow.setDialogs(options.dialogs);

    // A new installation runs at once on a new embedded database, but never silently: a
    // misplaced or renamed database file must be noticed at start-up. The engine's connection
    // says so from the engine's thread: the window shows it on its own.
    const auto announceNewDatabase = [this](const QString& path) {
        const QString text
            = QStringLiteral("Yeni ve boş bir veritabanı oluşturuldu: %1\n"
                             "Kullanılması gereken veritabanı bu değilse programı kapatın ve "
                             "\"SQL Server Params\" / \"Database Name\" ayarını düzeltin.")
                  .arg(QDir::toNativeSeparators(path));
        QMetaObject::invokeMethod(&m_mainWindow, [this, text] {
            m_mainWindow.appendLog(text);
            m_mainWindow.dialogs().showMessage(text);
        });
    };
    // The embedded database file replaced, deleted or damaged under the running station: the
    // connection opens the file at the path again; the operator must know.
    const auto announceFileChanged = [this](const QString& message) {
        QMetaObject::invokeMethod(&m_mainWindow, [this, message] {
            m_mainWindow.appendLog(message);
            m_mainWindow.showNotice(message);
        });
    };
    m_engine->connection().setNewDatabaseHandler(announceNewDatabase);
    m_engine->connection().setFileChangedHandler(announceFileChanged);
    m_connection.setNewDatabaseHandler(announceNewDatabase);
    m_connection.setFileChangedHandler(announceFileChanged);

    const QString error = m_engine->openDatabase();
    // What the engine's start-up announced comes before the connect error, as it happened.
    QCoreApplication::sendPostedEvents(&m_mainWindow, QEvent::MetaCall);
    if (!error.isEmpty())
        m_mainWindow.dialogs().showError(error);
    // The window's connection, for the reader definitions window; the engine's start-up has
    // already said what was wrong with the database.
    try {
        m_connection.open();
    } catch (const std::exception&) {
    }
    QCoreApplication::sendPostedEvents(&m_mainWindow, QEvent::MetaCall);

    m_readersWindow = std::make_unique<ReadersWindow>(m_connection, &m_mainWindow);
    if (options.readersWindowError)
        m_readersWindow->setErrorHandler(options.readersWindowError);
    m_readersWindow->hide();
    m_mainWindow.attach(*m_engine, m_settings, *m_readersWindow);
}

// The reader definitions window is a child of the main window; it goes first. Then the
// engine, after the visit under way.
StationApp::~StationApp()
{
    m_readersWindow.reset();
    m_engine.reset();
    JournalEvent ended;
    ended.kind = EventKind::StationEnded;
    ended.text = QStringLiteral("İstasyon kapandı");
    m_journal->record(ended);
}

void StationApp::settle()
{
    while (!m_engine->idle()) {
        QEventLoop wait;
        QObject::connect(m_engine.get(), &EngineThread::becameIdle, &wait, &QEventLoop::quit);
        // Told from the engine's thread, so a word sent before exec() is still taken.
        if (!m_engine->idle() && wait.exec() != 0) {
            // The program is quitting and its event loops return at once: wait by hand.
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
    }
    QCoreApplication::processEvents();
    m_engine->deliverView();
}
