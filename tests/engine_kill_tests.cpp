// A station killed in the middle of a passage leaves the passage whole or absent. The test
// runs this binary again as a child that handles one card and kills itself (SIGKILL, no
// clean-up of any kind) before a chosen write, or at the relay after the commit; then it
// reads what the database kept.
#include "engineparts.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// The card the setup registers under id 57 and the child then hands to the station.
const QString Card = QStringLiteral("0012345");

// The engine over the folder's database, with a way to read one number back.
struct Engine : EngineParts {
    using EngineParts::EngineParts;

    // Returns the first column of the first row as an int, or -1 when the query fails or yields no
    // row, so a lost table or row can never pass as a real 0.
    int number(const QString& sql)
    {
        QSqlQuery query(connection.DB());
        return query.exec(sql) && query.next() ? query.value(0).toInt() : -1;
    }
};

// Run only as the child of the test below.
TEST(PassageKillChild, HandlesOneCardAndDiesWhereTold)
{
    const QString folder = qEnvironmentVariable("GATESTATION_KILL_FOLDER");
    // Only the parent sets the folder variable, so an ordinary run of the binary skips this test.
    if (folder.isEmpty())
        GTEST_SKIP() << "the child of PassageKill.AKilledPassageIsWholeOrAbsent";
    // A value n above 0 kills before the n-th statement that does not start with SELECT; 0, also
    // what an unset variable gives, kills at the relay call, which follows the commit.
    const int killBeforeWrite = qEnvironmentVariableIntValue("GATESTATION_KILL_AT"); // 0: relay
    const int slot = qEnvironmentVariableIntValue("GATESTATION_KILL_SLOT");
    Engine engine(folder);
    int writes = 0;
    engine.statements.setStatementObserver([&](const QString& statement) {
        const bool read = statement.trimmed().startsWith(u"SELECT", Qt::CaseInsensitive);
        if (!read && ++writes == killBeforeWrite)
            std::raise(SIGKILL);
    });
    // The hook fires on every bus call, but only a relay call kills, and only when no write was
    // chosen.
    engine.bus.setCallHook([&](const FakeReaderController::Call& call) {
        if (call.op == FakeReaderController::Op::Relay && killBeforeWrite == 0)
            std::raise(SIGKILL);
    });
    engine.station.handleCard(slot, Card);
}

TEST(PassageKill, AKilledPassageIsWholeOrAbsent)
{
    const struct {
        const char* name;
        int slot; // 0: the entry reader, 1: the exit reader
        // The writes of one passage: 2 for an entry (passage row, card mark), 4 for an exit
        // (closing, card mark, block, posting); killAt runs from 0 to that count, so each write
        // and the relay get a run.
        int writes;
    } directions[] = { { "entry", 0, 2 }, { "exit", 1, 4 } };
    for (const auto& direction : directions) {
        for (int killAt = 0; killAt <= direction.writes; ++killAt) {
            SCOPED_TRACE(std::string(direction.name) + ", killed "
                + (killAt ? "before write " + std::to_string(killAt) : "at the relay"));
            QTemporaryDir dir;
            {
                QFile ini(dir.path() + QStringLiteral("/gatestation.Ini"));
                ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
                ini.write("[Ayarlar]\nKisa Sure Bekleme=0\n[Sistem]\nProgram Tarihi Kullan=0\n");
            }
            {
                // The setup engine lives only in this block, so it is gone before the child starts
                // on the same folder.
                Engine setup(dir.path());
                QSqlQuery query(setup.connection.DB());
                for (const char* sql : { "INSERT INTO PREADER (RID, DEPKODU, GC) VALUES (2, '10', "
                                         "'G'), (5, '10', 'C')",
                         "INSERT INTO GIRISKART (GIRISKARTID, KARTNO) VALUES (57, '0012345')",
                         "INSERT INTO PMUSTERI (PMUSTERIID, KARTNO, PFOLYOTURID) VALUES (5, "
                         "'0012345', 1)",
                         "INSERT INTO PMUSTERISL (FOLYONO, BORC) VALUES (5, 12.5)",
                         "INSERT INTO PTARIH (TARIH) VALUES ('2026-12-01')" })
                    ASSERT_TRUE(query.exec(QString::fromUtf8(sql)));
                setup.station.loadReaders();
                // An exit needs an open passage to close, so the exit case lets the guest in
                // first.
                if (direction.slot == 1) { // the guest is inside
                    ASSERT_EQ(setup.station.handleCard(0, Card), Verdict::Allowed);
                }
            }

            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("GATESTATION_KILL_FOLDER"), dir.path());
            environment.insert(QStringLiteral("GATESTATION_KILL_AT"), QString::number(killAt));
            environment.insert(
                QStringLiteral("GATESTATION_KILL_SLOT"), QString::number(direction.slot));
            child.setProcessEnvironment(environment);
            child.start(QCoreApplication::applicationFilePath(),
                { QStringLiteral("--gtest_filter=PassageKillChild.*") });
            ASSERT_TRUE(child.waitForFinished(60000));
            // CrashExit shows the SIGKILL was reached; a normal exit would mean the handling made
            // fewer writes than counted.
            EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAll().toStdString();

            Engine after(dir.path());
            // Passage row and card mark must agree; only the relay kill (killAt 0) comes after the
            // commit, so only that run keeps them.
            if (direction.slot == 0) {
                const int rows = after.number(QStringLiteral("SELECT COUNT(*) FROM PTURNIKEGC"));
                const int marked = after.number(QStringLiteral("SELECT GIRDI FROM GIRISKART"));
                EXPECT_TRUE((rows == 1 && marked == 1) || (rows == 0 && marked == 0))
                    << "passage rows " << rows << ", card marked " << marked;
                EXPECT_EQ(rows, killAt == 0 ? 1 : 0) << "only a committed passage is kept";
            } else {
                const int parts[] = {
                    after.number(QStringLiteral("SELECT COUNT(*) FROM PTURNIKEGC WHERE ICERIDE = "
                                                "'H' AND CTARIH IS NOT NULL")),
                    after.number(QStringLiteral("SELECT CIKTI FROM GIRISKART")),
                    after.number(QStringLiteral("SELECT ifnull(BLOKE, 0) FROM PMUSTERI")),
                    after.number(
                        QStringLiteral("SELECT COUNT(*) FROM PMUSTERISL WHERE ENO = 'Oto.'")),
                };
                // All four exit parts read 1 only when the kill came at the relay; any earlier
                // kill must leave all four at 0, none half done.
                const int whole = killAt == 0 ? 1 : 0;
                for (int part : parts)
                    EXPECT_EQ(part, whole) << "closing, card mark, block, posting";
            }
            // The integrity check returns a single row 'ok' when the file is not damaged.
            EXPECT_EQ(after.number(QStringLiteral("SELECT COUNT(*) FROM pragma_integrity_check "
                                                  "WHERE integrity_check = 'ok'")),
                1);
        }
    }
}

}
