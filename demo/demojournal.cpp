/*
 * Generates a repeatable, made-up day of station activity and hands it to a Journal. Every event
 * is first built into a local list through the add lambda, which stamps the kind, time and reader
 * and returns a reference to the new element for the caller to fill in. The list is then
 * stable-sorted by time and only events at or before `until` are recorded. Guest arrivals follow
 * arrivalRate minute by minute; each allowed entry gets a passage id that its exit repeats, and
 * guests whose exit would fall after the cutoff are returned instead of leaving.
 */
#include "demojournal.h"

#include <journal.h>

#include <QDateTime>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace {

const QString UnknownCard = QStringLiteral("Kart tanımlı değil. Lütfen danışmaya başvurunuz.");
const QString SecondEntry = QStringLiteral("Bu kart zaten içeride. İkinci giriş yapılamaz.");
const QString SpaClosed = QStringLiteral("Spa şu an kapalı. Çalışma saatleri: 09:00 - 22:00");
const QString SpaMembers = QStringLiteral("Spa yalnızca otel misafirleri ve üyelerimize açıktır.");
const QString NoEntry = QStringLiteral("Giriş kaydınız bulunamadı. Lütfen görevliye başvurunuz.");

// One department of the demo: its code, the reader numbers for entry and exit, the hour of its
// busiest time and the guests per hour at that time.
struct Department {
    QString code;
    int entryReader;
    int exitReader;
    double peakHour;
    double guestsPerHourAtPeak;
};

// Guests per hour: a bell around the department's peak, within opening hours.
double arrivalRate(const Department& d, double hour)
{
    // Outside 09:00 to 20:30 nobody arrives, so the minutes from 08:54 until nine draw no guests.
    if (hour < 9.0 || hour > 20.5)
        return 0;
    const double spread = 2.6;
    // A Gaussian curve in hours: department 10 gets 70 guests an hour at 13.5, and about 70 ×
    // e^-0.5 ≈ 42 an hour at 16.1, one spread later.
    return d.guestsPerHourAtPeak * std::exp(-0.5 * std::pow((hour - d.peakHour) / spread, 2));
}

}

QList<DemoGuestInside> recordDemoDay(
    Journal& journal, const QDate& day, const QTime& until, quint32 seed)
{
    // All draws come from this one generator, in a fixed order, so the same seed always gives the
    // same events.
    QRandomGenerator random(seed);
    const QDateTime start = day.startOfDay();
    const QDateTime end = QDateTime(day, until);
    QList<JournalEvent> events;
    // Hours become an offset from midnight: 13.5 gives 48,600,000 ms, that is 13:30.
    const auto at = [&](double hour) { return start.addMSecs(qint64(hour * 3600.0 * 1000.0)); };
    // The returned reference points into `events` and is only used before the next add, since
    // appending may move the list's elements.
    const auto add = [&](EventKind kind, double hour, int reader = -1) -> JournalEvent& {
        JournalEvent e;
        e.kind = kind;
        e.time = at(hour);
        e.reader = reader;
        events << e;
        return events.last();
    };

    add(EventKind::StationStarted, 8.90).text = QStringLiteral("İstasyon açıldı");
    add(EventKind::ReadersReloaded, 8.91).changed = true;
    add(EventKind::ScanningStarted, 8.92);

    const Department departments[] = {
        { QStringLiteral("10"), 1, 2, 13.5, 70 },
        { QStringLiteral("20"), 3, 4, 17.0, 22 },
    };
    qint64 passage = 5000;
    QList<DemoGuestInside> inside;
    for (const Department& d : departments) {
        for (double hour = 8.9; hour < 21.0; hour += 1.0 / 60) {
            // Randomised rounding keeps the mean right: 70 per hour is 1.167 a minute, so one
            // guest always arrives and a second one with probability 0.167.
            const double expected = arrivalRate(d, hour) / 60.0;
            const int arrivals = random.generateDouble() < expected - std::floor(expected)
                ? int(std::floor(expected)) + 1
                : int(std::floor(expected));
            for (int a = 0; a < arrivals; ++a) {
                const double when = hour + random.generateDouble() / 60.0;
                // An eight-digit card from 10000000 to 89999999, unrelated to any seeded card
                // list.
                const QString card = QString::number(10000000 + random.bounded(80000000));
                const double roll = random.generateDouble();
                if (roll < 0.03) {
                    JournalEvent& e = add(EventKind::CardRefused, when, d.entryReader);
                    e.card = card;
                    e.department = d.code;
                    e.direction = QStringLiteral("G");
                    e.statement = 1;
                    e.text = UnknownCard;
                    continue;
                }
                // Only spa guests with a roll between 0.03 and 0.08 (5%) are refused as neither
                // hotel guests nor members.
                if (d.code == u"20" && roll < 0.08) {
                    JournalEvent& e = add(EventKind::CardRefused, when, d.entryReader);
                    e.card = card;
                    e.department = d.code;
                    e.direction = QStringLiteral("G");
                    e.statement = 3;
                    e.text = SpaMembers;
                    continue;
                }
                JournalEvent& in = add(EventKind::CardAllowed, when, d.entryReader);
                in.card = card;
                in.department = d.code;
                in.direction = QStringLiteral("G");
                in.passageId = ++passage;
                in.text = QStringLiteral("Hoş geldiniz");
                // Copied now because the next add may invalidate the `in` reference.
                const qint64 entryPassage = in.passageId;
                if (random.generateDouble() < 0.04) {
                    JournalEvent& again = add(EventKind::CardRefused,
                        when + 0.1 + random.generateDouble(), d.entryReader);
                    again.card = card;
                    again.department = d.code;
                    again.direction = QStringLiteral("G");
                    again.statement = 2;
                    again.text = SecondEntry;
                }
                // Stays last between one and four hours.
                const double leaves = when + 1.0 + 3.0 * random.generateDouble();
                // All random draws have already been made here, so the cutoff only decides who is
                // still inside and never changes the rest of the day.
                if (at(leaves) > end || leaves > 21.5) {
                    inside << DemoGuestInside { card, d.code, d.entryReader, at(when) };
                    continue;
                }
                JournalEvent& out = add(EventKind::CardAllowed, leaves, d.exitReader);
                out.card = card;
                out.department = d.code;
                out.direction = QStringLiteral("C");
                out.passageId = entryPassage;
                out.text = QStringLiteral("İyi günler");
            }
        }
    }
    // Nine exit refusals on reader 2 between 10:00 and 20:00, for cards with no entry.
    for (int i = 0; i < 9; ++i) {
        JournalEvent& e = add(EventKind::CardRefused, 10 + random.generateDouble() * 10, 2);
        e.card = QString::number(10000000 + random.bounded(80000000));
        e.department = QStringLiteral("10");
        e.direction = QStringLiteral("C");
        e.statement = 2;
        e.text = NoEntry;
    }
    // Two spa refusals for closed hours, one just before opening and one at 21:42.
    for (double hour : { 8.97, 21.7 }) {
        JournalEvent& e = add(EventKind::CardRefused, hour, 3);
        e.card = QString::number(10000000 + random.bounded(80000000));
        e.department = QStringLiteral("20");
        e.direction = QStringLiteral("G");
        e.statement = 2;
        e.text = SpaClosed;
    }
    // Reader 4 is gone from 11:24 to 11:31; 0.12 h is the 432000 ms given as the outage length.
    add(EventKind::ReaderOffBus, 11.40, 4).text = QStringLiteral("Okuyucu 4 cevap vermiyor");
    add(EventKind::ReaderBack, 11.52, 4).durationMs = 432000;
    add(EventKind::DatabaseLost, 15.20).text = QStringLiteral("Veritabanına bağlanılamıyor");
    add(EventKind::DatabaseBack, 15.21).durationMs = 38000;
    // Cards read while the database is away are recorded as stale, each 2300 to 3099 ms old.
    for (double hour : { 15.205, 15.207 }) {
        JournalEvent& e = add(EventKind::CardStale, hour, 1);
        e.card = QString::number(10000000 + random.bounded(80000000));
        e.durationMs = 2300 + random.bounded(800);
    }
    add(EventKind::AccessCodeWrong, 16.02);
    add(EventKind::AccessCodeRight, 16.03);
    add(EventKind::ReadersReloaded, 16.10).changed = false;
    add(EventKind::ManualPulse, 16.25, 3).text = QStringLiteral("KDT-4000 >> elle röle");

    // Stable, so events with equal times keep the order in which they were added.
    std::stable_sort(events.begin(), events.end(),
        [](const JournalEvent& a, const JournalEvent& b) { return a.time < b.time; });
    for (const JournalEvent& e : events) {
        if (e.time <= end)
            journal.record(e);
    }
    return inside;
}
