#pragma once

#include <QList>
#include <QString>
#include <array>
#include <cstdint>

// One configured card reader: a row of PREADER, chained into the scanning ring.
struct ReaderSlot {
    static constexpr int ControlCount = 10;

    int32_t RID = 0; // the reader's number on the bus
    QString DEPKODU; // department code of the gate
    QString GC; // direction code: "G..." is an entry reader, anything else an exit reader
    bool CKONTROL = false;
    int32_t holdTicks = 0; // visits left during which the reader's cards are not judged
    int32_t nextIndex = 0; // the slot the scanning loop visits after this one

    // Control statement n is index n-1.
    std::array<QString, ControlCount> SQL; // SQLn, as the operator wrote it
    std::array<QString, ControlCount> MSG; // MSGn, CR LF folded to "#", cut to 175
    std::array<bool, ControlCount> CIKSIN {};
    std::array<bool, ControlCount> KAYITDONSUN {}; // set: a returned row refuses
    std::array<bool, ControlCount> NOTET {};
    std::array<QString, ControlCount> NOTACIK;

    bool isEntry() const { return GC.startsWith(u'G'); }
};

// Slot i is the (i+1)-th row of PREADER in ascending RID order, panel R(i+1) and radio item i.
using ReaderTable = QList<ReaderSlot>;

// MSGn as loaded: while the text holds a CR LF, it becomes the text before it, "#", and at most
// 255 characters of what follows; then the first 175 characters.
QString foldMessage(QString message);
