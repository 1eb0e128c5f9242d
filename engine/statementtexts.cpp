/*
 * Builds the SQL texts the station runs for a card read: control statements filled from the
 * operator's templates, and the entry, exit, blocking, income and read-back statements.
 * fillTemplates replaces placeholders while a parallel mark array records which characters it
 * inserted, so no later search matches inside a value. Text values pass through sqlText, which
 * doubles single quotes and removes the U+E000 mark, and quoted adds the outer quotes. Date
 * literals arrive already formed from the caller.
 */
#include "statementtexts.h"

#include <statements.h>
#include <textconv.h>

#include <algorithm>

QString fillTemplate(QString text, const QString& name, const QString& value)
{
    return fillTemplates(text, { { name, value } });
}

QString fillTemplates(const QString& text, const QList<std::pair<QString, QString>>& variables)
{
    // The variables are filled one after the other. The two characters after a name's first
    // occurrence, read as a number, are the width of every replacement of that name, and then
    // they are dropped after every occurrence. The characters put in are marked and never
    // searched again, so a value that holds a name cannot make the replacement run forever.
    QString filled = text;
    // One byte per character of filled: '\1' marks a character that a replacement put in, '\0' one
    // that came from the template.
    QByteArray inserted(text.size(), '\0');
    // An occurrence counts only if none of its characters were put in, so a match that runs from
    // template text into a value is skipped too.
    const auto freeAt
        = [&](qsizetype at, qsizetype length) { return !inserted.mid(at, length).contains('\1'); };
    for (const auto& [name, value] : variables) {
        if (name.isEmpty())
            continue;
        qsizetype at = filled.indexOf(name);
        while (at >= 0 && !freeAt(at, name.size()))
            at = filled.indexOf(name, at + 1);
        if (at < 0)
            continue;
        // If the two characters read as 5, every occurrence plus its two following characters
        // becomes the value's first 5 characters; a negative width puts in nothing.
        int width = textToInt(filled.mid(at + name.size(), 2), 0);
        int dropped = 2;
        if (width == 0) {
            width = int(value.size());
            dropped = 0;
        }
        const QString put = width < 0 ? QString() : value.left(width);
        while (at >= 0) {
            // The min keeps the span inside the text when a name ends less than two characters
            // before the end.
            const qsizetype replaced = std::min(name.size() + dropped, filled.size() - at);
            filled.replace(at, replaced, put);
            // The marks are edited in step with the text, so their positions still match after
            // lengths change.
            inserted.replace(at, replaced, QByteArray(put.size(), '\1'));
            at = filled.indexOf(name, at + put.size());
            while (at >= 0 && !freeAt(at, name.size()))
                at = filled.indexOf(name, at + 1);
        }
    }
    return filled;
}

QString sqlText(const QString& value)
{
    QString doubled = value;
    // U+E000 marks the station's own date literals for the embedded engine: a value must
    // never carry one.
    doubled.remove(QChar(0xE000));
    // Doubling keeps a value inside one SQL string literal: O'Neil becomes O''Neil.
    return doubled.replace(u'\'', QLatin1String("''"));
}

QString quoted(const QString& value) { return u'\'' + sqlText(value) + u'\''; }

QString timeText(const QDateTime& time) { return time.time().toString(QStringLiteral("HH:mm:ss")); }

namespace {

// The first five characters of the time: 14:05:09 gives 14:05.
QString hourMinute(const CardRead& read) { return timeText(read.time).left(5); }

}

namespace StatementTexts {

QString cardLookup()
{
    // Returned with the XCARDID placeholder still unfilled, unlike the other texts here.
    return QStringLiteral("SELECT PUYENO,GIRISKARTID FROM GIRISKART WHERE KARTNO = XCARDID");
}

QString controlStatement(const QString& statement, const CardRead& read, const QString& dayLiteral)
{
    // Filled in list order, and a value put in is never searched again, so a card number that
    // holds XBUGUN stays as it is. XBUGUN takes the literal unquoted, and XKGUN is Qt's day of the
    // week, 1 for Monday to 7 for Sunday.
    return fillTemplates(statement,
        {
            { QStringLiteral("XCARDID"), quoted(read.card) },
            { QStringLiteral("XBUGUN"), dayLiteral },
            { QStringLiteral("XBUSAAT"), u'\'' + timeText(read.time) + u'\'' },
            { QStringLiteral("XKGUN"), QString::number(read.time.date().dayOfWeek()) },
            { QStringLiteral("XDEPARTMAN"), quoted(read.reader.departmentCode) },
            { QStringLiteral("XUYETIP"), quoted(read.customer.memberType) },
        });
}

QString entryRecord(const CardRead& read, const QString& dayLiteral)
{
    // ICERIDE 'E' marks the passage as open; openPassage finds the card's open rows by it.
    return QStringLiteral("INSERT INTO PTURNIKEGC "
                          "(GIRISKARTID,KARTNO,GTARIH,GSAAT,GRID,GDEPKODU,ICERIDE,AKTIVITE,"
                          "ADISOYADI) VALUES (")
        + QString::number(read.customer.entryCardId) + u',' + quoted(read.card) + u',' + dayLiteral
        + u',' + u'\'' + hourMinute(read) + u'\'' + u',' + QString::number(read.reader.readerId)
        + u',' + quoted(read.reader.departmentCode) + u',' + QStringLiteral("'E'") + u','
        + QStringLiteral("'ZAVO'") + u',' + quoted(read.customer.memberName) + u')';
}

QString cardEntered(const CardRead& read)
{
    return QStringLiteral("UPDATE GIRISKART SET GIRDI=1,GSAAT='") + hourMinute(read) + u'\''
        + QStringLiteral(" WHERE GIRISKARTID = ") + QString::number(read.customer.entryCardId);
}

QString openPassage(const CardRead& read)
{
    return QStringLiteral("SELECT PTURNIKEGCID FROM PTURNIKEGC WHERE GDEPKODU = '")
        + sqlText(read.reader.departmentCode) + u'\'' + QStringLiteral(" AND ICERIDE = ")
        + QStringLiteral("'E'") + QStringLiteral(" AND GIRISKARTID = ")
        + QString::number(read.customer.entryCardId);
}

QString passageClosing(const CardRead& read, const QString& dayLiteral, const QString& passageId)
{
    // ICERIDE 'H' takes the row out of what openPassage finds; passageId goes in as given,
    // unquoted.
    return QStringLiteral(" UPDATE PTURNIKEGC SET   CTARIH   = ") + dayLiteral
        + QStringLiteral(" ,CRID     =0") + QString::number(read.reader.readerId)
        + QStringLiteral(" ,CSAAT    = ") + u'\'' + hourMinute(read) + u'\''
        + QStringLiteral(" ,CDEPKODU = ") + quoted(read.reader.departmentCode)
        + QStringLiteral(" ,ICERIDE  = ") + QStringLiteral("'H'")
        + QStringLiteral(" WHERE PTURNIKEGCID =") + passageId;
}

QString cardExited(const CardRead& read)
{
    return QStringLiteral("UPDATE GIRISKART SET CIKTI=1,CSAAT='") + hourMinute(read) + u'\''
        + QStringLiteral(" WHERE GIRISKARTID = ") + QString::number(read.customer.entryCardId);
}

QString blockCustomer(const CardRead& read)
{
    return QStringLiteral(
               "UPDATE PMUSTERI  SET BLOKE=1 WHERE PFOLYOTURID IN (1,2,3) AND KARTNO = '")
        + sqlText(read.card) + u'\'';
}

QString guestsOnSite(const CardRead& read)
{
    return QStringLiteral(
               "SELECT PMUSTERIID,TBORC FROM VAQ_GUNLUK_SAHADA_KALANLAR WHERE KARTNO = '")
        + sqlText(read.card) + u'\'';
}

QString cardMarks(const CardRead& read)
{
    // Reads back the columns that cardEntered and cardExited write.
    return QStringLiteral("SELECT GIRDI,GSAAT,CIKTI,CSAAT FROM GIRISKART WHERE GIRISKARTID = ")
        + QString::number(read.customer.entryCardId);
}

QString passageClosingValues(const QString& passageId)
{
    // Reads back the columns that passageClosing writes.
    return QStringLiteral(
               "SELECT CTARIH,CRID,CSAAT,CDEPKODU,ICERIDE FROM PTURNIKEGC WHERE PTURNIKEGCID = ")
        + passageId;
}

QString blockedCustomers(const CardRead& read)
{
    return QStringLiteral(
               "SELECT PMUSTERIID,BLOKE FROM PMUSTERI WHERE PFOLYOTURID IN (1,2,3) AND KARTNO = '")
        + sqlText(read.card) + u'\'';
}

QString incomeLine(const CardRead& read, const QString& customerId,
    const QString& programDayLiteral, const QString& incomeDeptCode, double amountOwed)
{
    // The amount owed goes in negated, formatted by sqlFloat: 12.5 owed becomes a BORC of -12.5.
    // customerId goes in unquoted.
    return QStringLiteral(
               " INSERT INTO PMUSTERISL "
               "(FOLYONO,TARIH,SAAT,KISINO,DEPT,ENO,[NOTE],YIYECEK,ICECEK,BORC,YETKILI) VALUES (")
        + customerId + u',' + programDayLiteral + u',' + u'\'' + timeText(read.time) + u'\''
        + QStringLiteral(",1,") + quoted(incomeDeptCode) + u',' + QStringLiteral("'Oto.'") + u','
        + QStringLiteral("'Sahada Kalan Gelir'") + QStringLiteral(",0,0,")
        + Statements::sqlFloat(amountOwed * -1) + u',' + QStringLiteral("'Trnk'") + u')';
}

}
