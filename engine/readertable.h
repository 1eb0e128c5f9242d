#pragma once

#include <readercolumns.h>

#include <QList>
#include <QString>
#include <QtGlobal>
#include <array>
#include <cstdint>

// One of a reader's control statements, as the operator wrote it in PREADER.
struct ControlStatement {
    QString sql; // SQLn
    QString message; // MSGn, CR LF folded to "#", cut to 175 characters
    bool refuseOnRow = false; // KAYITDONSUNn: set, a returned row refuses; clear, no row refuses
    bool letThrough = false; // CIKSINn (loaded, not used in the decision)
    bool takeNote = false; // NOTETn (loaded, not used in the decision)
    QString noteText; // NOTACIKn (loaded, not used in the decision)
};

// One configured card reader: a row of PREADER, chained into the scanning ring.
struct ReaderSlot {
    int32_t readerId = 0; // RID, the reader's number on the bus
    QString departmentCode; // DEPKODU, the department of the gate
    QString direction; // GC: "G..." is an entry reader, anything else an exit reader
    bool exitCheck = false; // CKONTROL
    std::array<ControlStatement, ReaderColumns::ControlCount> controls; // statement n at n-1

    int32_t holdVisits = 0; // visits left during which the reader's cards are not judged
    int32_t next = 0; // the slot the scanning loop visits after this one
    // On the station's monotonic clock (ms): the last time the reader was seen with no card
    // waiting (the load's probe counts), and while it does not answer, the earliest time it
    // is read again.
    qint64 readySince = 0;
    qint64 retryAt = 0;
    qint64 visitedAt = 0; // the last visit (the load's probe counts)

    bool isEntry() const { return direction.startsWith(u'G'); }
};

// Slot i is the (i+1)-th row of PREADER in ascending RID order, panel R(i+1) and radio item i.
using ReaderTable = QList<ReaderSlot>;

// MSGn as loaded: while the text holds a CR LF, it becomes the text before it, "#", and at most
// 255 characters of what follows; then the first 175 characters.
QString foldMessage(QString message);
