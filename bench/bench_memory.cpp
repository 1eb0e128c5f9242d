// The station's resident memory under long traffic: the whole station (main window on the
// offscreen platform, scanning loop, embedded database in a fresh folder) lets guests in at
// reader 1 and out at reader 2, with the demo's control statements, as fast as the database
// allows: the readers answer at once (no line time), so 100 000 passages take minutes, not
// days. Prints the resident set size (VmRSS) after the first 1 000 passages and at every tenth
// of the run, and the growth from the first figure to the last. Goal: within 1 MB.
//
// bench_memory [PASSAGES]   (default 100000)

#include "facilitydatabase.h"
#include "printeddialogs.h"
#include "privateruntime.h"

#include <readercontroller.h>
#include <station.h>
#include <stationapp.h>

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <string>

namespace {

constexpr int EntryReader = 1;
constexpr int ExitReader = 2;
constexpr int Cards = 1000;
constexpr long FirstFigureAt = 1000;
constexpr double GoalKb = 1024;

const QString CardKnown
    = QStringLiteral("SELECT GIRISKARTID FROM GIRISKART WHERE KARTNO = XCARDID");
const QString InsideNow = QStringLiteral("SELECT PTURNIKEGCID FROM PTURNIKEGC WHERE KARTNO = "
                                         "XCARDID AND ICERIDE = 'E' AND GDEPKODU = XDEPARTMAN");

// Memory the embedded engine holds for the station's connection: its page cache, bounded by
// the connection's cache_size, and the rest of its heap.
struct EngineMemory {
    long cacheKb = -1;
    long heapKb = -1;
};

EngineMemory engineMemory(const QSqlDatabase& db)
{
    EngineMemory memory;
    const QVariant handle = db.driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return memory;
    sqlite3* connection = *static_cast<sqlite3* const*>(handle.constData());
    int current = 0, highest = 0;
    if (sqlite3_db_status(connection, SQLITE_DBSTATUS_CACHE_USED, &current, &highest, 0)
        == SQLITE_OK)
        memory.cacheKb = current / 1024;
    memory.heapKb = long(sqlite3_memory_used() / 1024);
    return memory;
}

long residentKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// Readers that answer at once: reader 1 holds the next guest's card at every other read (a
// reader seen empty between two guests, as the station's stale-card rule expects); a card let
// in at reader 1 waits at reader 2 to go out. Counts relay pulses as passages and calls `onPassage`
// after each.
class InstantReaders : public ReaderController {
public:
    std::function<void(long passages)> onPassage;

    int32_t OpenPort(int32_t, int32_t) override { return 0; }
    int32_t Read(int32_t readerId, char* cardBuffer) override
    {
        std::string card;
        if (readerId == EntryReader && m_entryEmptyOnce) {
            m_entryEmptyOnce = false;
        } else if (readerId == EntryReader) {
            char number[16];
            std::snprintf(number, sizeof number, "%08d", m_next % Cards + 1);
            card = number;
        } else if (readerId == ExitReader && !m_inside.empty()) {
            card = m_inside.front();
        }
        std::memcpy(cardBuffer, card.c_str(), card.size() + 1);
        m_lastRead[readerId == EntryReader] = card;
        return readerId == EntryReader || readerId == ExitReader ? 0 : 4;
    }
    int32_t Delete(int32_t readerId) override
    {
        if (readerId == EntryReader) {
            ++m_next;
            m_entryEmptyOnce = true;
            m_inside.push_back(m_lastRead[1]);
        } else if (!m_inside.empty()) {
            m_inside.pop_front();
        }
        return 0;
    }
    int32_t Relay(int32_t, int32_t) override
    {
        ++m_passages;
        if (onPassage)
            onPassage(m_passages);
        return 0;
    }

private:
    int m_next = 0;
    bool m_entryEmptyOnce = false;
    long m_passages = 0;
    std::deque<std::string> m_inside;
    std::string m_lastRead[2];
};

} // namespace

int main(int argc, char** argv)
{
    const PrivateRuntimeDir runtime("bench_memory");
    if (!runtime.ok())
        return 1;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const long total = argc > 1 ? std::max(FirstFigureAt, std::atol(argv[1])) : 100000;
    QApplication application(argc, argv);

    QTemporaryDir folder;
    {
        QFile ini(folder.path() + QStringLiteral("/gatestation.Ini"));
        if (!ini.open(QIODevice::WriteOnly))
            return 1;
        ini.write("[Ayarlar]\nCom Port=1\nCom Port Baud Rate=115200\nKisa Sure Bekleme=0\n");
    }
    auto readers = std::make_unique<InstantReaders>();
    InstantReaders& controller = *readers;
    StationApp::Options options;
    options.controller = std::move(readers);
    options.dialogs = printedDialogs();
    StationApp station(folder.path() + QStringLiteral("/gatestation"), std::move(options));
    QSqlDatabase& db = station.connection().DB();
    facility::fill(db, Cards, 1);
    const auto addReader = [&db](int rid, const char* direction, bool refuseInside) {
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("INSERT INTO PREADER (RID, DEPKODU, GC, SQL1, KAYITDONSUN1, "
                                      "MSG1, SQL2, KAYITDONSUN2, MSG2) VALUES (?, '10', ?, ?, 0, "
                                      "'Kart tanımlı değil.', ?, ?, 'Geçiş yok.')"));
        insert.addBindValue(rid);
        insert.addBindValue(QString::fromLatin1(direction));
        insert.addBindValue(CardKnown);
        insert.addBindValue(InsideNow);
        insert.addBindValue(refuseInside ? 1 : 0);
        if (!insert.exec())
            qFatal("PREADER: %s", qPrintable(insert.lastError().text()));
    };
    addReader(EntryReader, "G", true);
    addReader(ExitReader, "C", false);

    station.mainWindow().show();
    QTest::mouseClick(station.mainWindow().findChild<QAbstractButton*>(QStringLiteral("Button1")),
        Qt::LeftButton);
    station.settle();
    if (station.station().readers().size() != 2) {
        std::fprintf(stderr, "bench_memory: the station did not load its two readers\n");
        return 1;
    }

    long firstKb = -1;
    long lastKb = -1;
    controller.onPassage = [&](long passages) {
        if (passages == FirstFigureAt || passages % (total / 10) == 0) {
            lastKb = residentKb();
            if (passages == FirstFigureAt)
                firstKb = lastKb;
            const EngineMemory engine = engineMemory(db);
            std::printf("%7ld passages: VmRSS %ld kB (embedded engine: page cache %ld kB, all of "
                        "its heap %ld kB)\n",
                passages, lastKb, engine.cacheKb, engine.heapKb);
            std::fflush(stdout);
        }
        if (passages >= total)
            station.station().stopScanning();
    };
    QTest::mouseClick(station.mainWindow().findChild<QAbstractButton*>(QStringLiteral("btnTarama")),
        Qt::LeftButton);
    station.settle();

    const long growth = lastKb - firstKb;
    std::printf("resident memory after %ld passages: %ld kB; after %ld: %ld kB; growth %ld kB "
                "(%s %.0f kB)\n",
        FirstFigureAt, firstKb, total, lastKb, growth,
        double(growth) <= GoalKb ? "within" : "ABOVE", GoalKb);
    return double(growth) <= GoalKb ? 0 : 1;
}
