// gatestation_seed FOLDER: fills the embedded database of the station in FOLDER (named by its
// gatestation.Ini) with a small leisure facility, and writes the card lists that the demo's
// guest traffic draws from.
//
// The facility: an aquapark (department 10) and a spa (department 20), each with an entry
// reader and an exit reader; 300 entry cards, each with its customer (hotel guests, day
// guests, members, staff) and the day's account lines, so that some guests still owe money
// when they leave; today as the program date. Every table the station uses is emptied first,
// so each run starts the same day afresh.

#include "demojournal.h"

#include <connection.h>
#include <journal.h>
#include <journalsettings.h>
#include <readercolumns.h>
#include <settings.h>
#include <settingsvalues.h>
#include <stationerror.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

namespace {

// Card ids run from 1 to 300: the first 200 are aquapark cards, the other 100 spa cards.
constexpr int CardCount = 300;
// Cards 1..AquaparkCards walk through the aquapark, the others through the spa.
constexpr int AquaparkCards = 200;

// One control query of a reader row with the message shown when it refuses.
struct ControlStatement {
    QString sql;
    QString message;
    bool refuseOnRow; // KAYITDONSUN: a returned row refuses; else an empty result refuses
};

// A PREADER row: rid, department code, direction ("G" for an entry reader, "C" for an exit reader)
// and its control queries in order.
struct Reader {
    int rid;
    QString department;
    QString direction;
    QList<ControlStatement> statements;
};

// XCARDID and XDEPARTMAN are stored in the reader row exactly as written here.
const QString CardKnown
    = QStringLiteral("SELECT GIRISKARTID FROM GIRISKART WHERE KARTNO = XCARDID");
const QString UnknownCardMessage
    = QStringLiteral("Kart tanımlı değil. Lütfen danışmaya başvurunuz.");
// A row means the card is inside this department: entry readers refuse on a row (second entry),
// while exit reader 2 refuses on an empty result (no entry).
const QString InsideNow = QStringLiteral("SELECT PTURNIKEGCID FROM PTURNIKEGC WHERE KARTNO = "
                                         "XCARDID AND ICERIDE = 'E' AND GDEPKODU = XDEPARTMAN");

// Four readers, rid 1 to 4; the spa's exit reader only checks that the card is known.
QList<Reader> readers()
{
    return {
        { 1, QStringLiteral("10"), QStringLiteral("G"),
            {
                { CardKnown, UnknownCardMessage, false },
                { InsideNow, QStringLiteral("Bu kart zaten içeride. İkinci giriş yapılamaz."),
                    true },
            } },
        { 2, QStringLiteral("10"), QStringLiteral("C"),
            {
                { CardKnown, UnknownCardMessage, false },
                { InsideNow,
                    QStringLiteral("Giriş kaydınız bulunamadı. Lütfen görevliye başvurunuz."),
                    false },
            } },
        { 3, QStringLiteral("20"), QStringLiteral("G"),
            {
                { CardKnown, UnknownCardMessage, false },
                // A row, with the opening hours in SAAT, when the spa is closed.
                { QStringLiteral("SELECT '09:00 - 22:00' AS SAAT WHERE XBUSAAT NOT BETWEEN "
                                 "'09:00:00' AND '22:00:00'"),
                    QStringLiteral("Spa şu an kapalı. Çalışma saatleri: XQSAAT"), true },
                { QStringLiteral("SELECT PMUSTERIID FROM PMUSTERI WHERE KARTNO = XCARDID AND "
                                 "PFOLYOTURID IN (1,3)"),
                    QStringLiteral("Spa yalnızca otel misafirleri ve üyelerimize açıktır."),
                    false },
                { InsideNow, QStringLiteral("Bu kart zaten içeride. İkinci giriş yapılamaz."),
                    true },
            } },
        { 4, QStringLiteral("20"), QStringLiteral("C"),
            {
                { CardKnown, UnknownCardMessage, false },
            } },
    };
}

const QStringList FirstNames {
    "Ayşe",
    "Mehmet",
    "Fatma",
    "Mustafa",
    "Emine",
    "Ahmet",
    "Hatice",
    "Ali",
    "Zeynep",
    "Hüseyin",
    "Elif",
    "Hasan",
    "Meryem",
    "İbrahim",
    "Şerife",
    "Murat",
    "Özlem",
    "Emre",
    "Gülşen",
    "Burak",
    "Derya",
    "Serkan",
    "Ebru",
    "Onur",
    "Çiğdem",
    "Kemal",
    "Sibel",
    "Oğuz",
    "Yasemin",
    "Deniz",
};
const QStringList LastNames {
    "Yılmaz",
    "Kaya",
    "Demir",
    "Şahin",
    "Çelik",
    "Yıldız",
    "Yıldırım",
    "Öztürk",
    "Aydın",
    "Özdemir",
    "Arslan",
    "Doğan",
    "Kılıç",
    "Aslan",
    "Çetin",
    "Kara",
    "Koç",
    "Kurt",
    "Özkan",
    "Şimşek",
};

// Wraps the text in single quotes and doubles those inside it: it's becomes 'it''s', and an empty
// text becomes ''.
QString quoted(const QString& text)
{
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// Runs plain SQL on the given database to fill the facility's tables and writes the card lists.
// The reference must outlive the Seeder.
class Seeder {
public:
    explicit Seeder(QSqlDatabase& db)
        : m_db(db)
    {
    }

    // A fresh query per statement; the thrown message starts with the failing SQL.
    void exec(const QString& sql)
    {
        QSqlQuery query(m_db);
        if (!query.exec(sql))
            throw StationError(sql + QStringLiteral(": ") + query.lastError().text());
    }

    // All database writes happen between BEGIN and COMMIT. Cards come before customers because
    // each customer takes a card, and the card files are written only after the commit.
    void run(const QString& folder)
    {
        exec(QStringLiteral("BEGIN"));
        for (const char* table :
            { "PREADER", "GIRISKART", "PTURNIKEGC", "PMUSTERI", "PMUSTERISL", "PTARIH" })
            exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        seedReaders();
        const QStringList cards = seedCards();
        seedCustomers(cards);
        // Today's date in ISO form, yyyy-MM-dd, becomes the program date.
        exec(QStringLiteral("INSERT INTO PTARIH (TARIH) VALUES ('%1')").arg(m_today));
        exec(QStringLiteral("COMMIT"));

        // A few cards that no reader knows walk with the guests.
        const QStringList strangers { "99100001", "99100002", "99100003", "99100004", "99100005",
            "99100006" };
        // Aquapark gets 200 cards and four strangers; the spa gets cards 201 to 300 and the last
        // two strangers.
        writeCards(folder + QStringLiteral("/cards-aquapark.txt"),
            cards.mid(0, AquaparkCards) + strangers.mid(0, 4));
        writeCards(
            folder + QStringLiteral("/cards-spa.txt"), cards.mid(AquaparkCards) + strangers.mid(4));
    }

private:
    void seedReaders()
    {
        for (const Reader& reader : readers()) {
            using namespace ReaderColumns;
            QStringList columns { readerId(), departmentCode(), direction(), exitCheck() };
            QStringList values { QString::number(reader.rid), quoted(reader.department),
                quoted(reader.direction), "1" };
            // Every slot up to ControlCount gets its columns; unused slots get a value-initialised
            // ControlStatement, that is empty SQL and message and refuseOnRow "0". Statements past
            // ControlCount are not written.
            for (int n = 1; n <= ControlCount; ++n) {
                const bool used = n <= reader.statements.size();
                const ControlStatement statement
                    = used ? reader.statements[n - 1] : ControlStatement {};
                columns << ReaderColumns::statement(n) << message(n) << refuseOnRow(n)
                        << letThrough(n) << takeNote(n) << noteText(n);
                // Let-through and note flags are always "0" and the note text is empty.
                values << quoted(statement.sql) << quoted(statement.message)
                       << (statement.refuseOnRow ? "1" : "0") << "0"
                       << "0"
                       << "''";
            }
            exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                     .arg(table(), columns.join(u','), values.join(u',')));
        }
    }

    QStringList seedCards()
    {
        QStringList cards;
        QSet<QString> taken;
        // Duplicate draws are skipped, so the loop runs until 300 distinct cards exist.
        while (cards.size() < CardCount) {
            const QString card = QStringLiteral("%1").arg(10000000 + m_random.bounded(80000000));
            if (taken.contains(card))
                continue;
            taken.insert(card);
            cards << card;
            const int id = int(cards.size());
            // Every seventh card gets PUYENO 5000 plus its id, for example id 14 gets 5014: 42 of
            // the 300 cards. The others get 0.
            const QString member = id % 7 == 0 ? QString::number(5000 + id) : QStringLiteral("0");
            // The two-argument arg fills %2 with the quoted card and %3 with the member number.
            exec(QStringLiteral("INSERT INTO GIRISKART (GIRISKARTID,KARTNO,PUYENO,GIRDI,CIKTI) "
                                "VALUES (%1,%2,%3,0,0)")
                     .arg(id)
                     .arg(quoted(card), member));
        }
        return cards;
    }

    // Folio types: 1 hotel guest, 2 day guest, 3 member, 4 staff. The day's account lines are
    // the entry fee and what was eaten and drunk, less what was paid at the desk.
    void seedCustomers(const QStringList& cards)
    {
        for (int i = 0; i < cards.size(); ++i) {
            const int id = i + 1;
            // The spa's cards are mostly those of hotel guests and members.
            const int roll = int(m_random.bounded(100));
            // Aquapark rolls 0-39 give hotel guest, 40-79 day guest, 80-92 member, 93-99 staff;
            // spa rolls 0-59 give hotel guest, 60-84 member, 85-99 day guest. Reader 3 only admits
            // types 1 and 3, so spa day guests are refused.
            const int folioType = i < AquaparkCards ? (roll < 40 ? 1
                                          : roll < 80            ? 2
                                          : roll < 93            ? 3
                                                                 : 4)
                                                    : (roll < 60        ? 1
                                                            : roll < 85 ? 3
                                                                        : 2);
            const QString name = FirstNames[m_random.bounded(FirstNames.size())] + u' '
                + LastNames[m_random.bounded(LastNames.size())];
            // PMUSTERIID equals the card's GIRISKARTID.
            exec(QStringLiteral(
                "INSERT INTO PMUSTERI (PMUSTERIID,KARTNO,PFOLYOTURID,BLOKE,ADISOYADI) VALUES "
                "(%1,%2,%3,0,%4)")
                     .arg(id)
                     .arg(quoted(cards[i]))
                     .arg(folioType)
                     .arg(quoted(name)));
            // Staff have no account lines.
            if (folioType == 4)
                continue;

            double owed = 0;
            // Each line adds its amount to what the customer owes; ENO numbers run from 10001
            // upward across all customers.
            const auto line = [&](const QString& time, const QString& dept, const QString& note,
                                  double food, double drink, double amount) {
                owed += amount;
                exec(QStringLiteral(
                    "INSERT INTO PMUSTERISL "
                    "(FOLYONO,TARIH,SAAT,KISINO,DEPT,ENO,NOTE,YIYECEK,ICECEK,BORC,YETKILI) "
                    "VALUES (%1,'%2','%3',1,'%4','%5',%6,%7,%8,%9,'Kasa')")
                         .arg(id)
                         .arg(m_today, time, dept, QString::number(10000 + m_lineNumber++),
                             quoted(note))
                         .arg(food)
                         .arg(drink)
                         .arg(amount));
            };
            // Day guests pay a 250 entry fee; the minute is 10 + i % 50, so i = 57 gives 09:17:00.
            if (folioType == 2)
                line(QStringLiteral("09:%1:00").arg(10 + i % 50), QStringLiteral("31"),
                    QStringLiteral("Günlük giriş"), 0, 0, 250);
            if (m_random.bounded(100) < 60) {
                // Food runs from 50 to 187.5 in steps of 12.5, drink from 20 to 72.5 in steps of
                // 7.5.
                const double food = 50 + 12.5 * m_random.bounded(12);
                const double drink = 20 + 7.5 * m_random.bounded(8);
                line(QStringLiteral("12:%1:00").arg(10 + i % 50), QStringLiteral("42"),
                    QStringLiteral("Restoran"), food, drink, food + drink);
            }
            // About half of those who spent something paid it already.
            if (owed > 0 && m_random.bounded(100) < 50)
                line(QStringLiteral("13:%1:00").arg(10 + i % 50), QStringLiteral("01"),
                    QStringLiteral("Nakit tahsilat"), 0, 0, -owed);
        }
    }

    // Overwrites the file; the first line starts with '#' so that the card reader of the guest
    // traffic skips it.
    static void writeCards(const QString& path, const QStringList& cards)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw StationError(QStringLiteral("Cannot write ") + path);
        QTextStream out(&file);
        out << "# Cards of the demo's guest traffic, one a line (the last ones are unknown).\n";
        for (const QString& card : cards)
            out << card << '\n';
    }

    QSqlDatabase& m_db;
    // A fixed seed: each run draws the same cards, names and accounts.
    QRandomGenerator m_random { 20261212 };
    // Fixed when the Seeder is made, so every row of one run carries the same day.
    QString m_today = QDate::currentDate().toString(Qt::ISODate);
    int m_lineNumber = 1;
};

}

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: gatestation_seed STATION-FOLDER\n");
        return 2;
    }
    // An absolute path, so the Settings path and the card files do not depend on the working
    // directory.
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    try {
        Settings settings(folder + QStringLiteral("/gatestation"));
        SettingsValues values;
        Connection connection(settings, values);
        connection.ensureConnected(); // creates the station's tables
        Seeder(connection.DB()).run(folder);
        std::printf("seeded %s: 4 readers, %d cards and customers\n",
            qPrintable(connection.DB().databaseName()), CardCount);

        // A day of demo traffic in a new event journal, so that the history window has a day
        // to show before the first card is read.
        const QString journalPath = journalFilePath(settings);
        // The journal and its two side files are deleted so that the new journal holds only this
        // day.
        for (const char* suffix : { "", "-wal", "-shm" })
            QFile::remove(journalPath + QLatin1String(suffix));
        Journal journal(journalPath);
        // Up to 22:00 every generated event is kept, even the closed-hours refusal at 21:42; the
        // guests still inside are not used here.
        recordDemoDay(journal, QDate::currentDate(), QTime(22, 0));
        // A journal not written within 30 s ends the run as an error.
        if (!journal.flush(30000))
            throw StationError(QStringLiteral("Cannot write the journal %1").arg(journalPath));
        std::printf("seeded %s: %lld events of a demo day\n", qPrintable(journalPath),
            journal.lastSequence());
    } catch (const StationError& error) {
        std::fprintf(stderr, "gatestation_seed: %s\n", qPrintable(error.message()));
        return 1;
    }
    return 0;
}
