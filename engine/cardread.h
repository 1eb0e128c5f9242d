#pragma once

#include "readertable.h"

#include <QDateTime>
#include <QString>

// The customer values of a card, found by the card lookup. A card that is not in GIRISKART
// has no entry card id (-1); the member's name and type stay empty, as the lookup reads
// neither.
struct Customer {
    int entryCardId = -1; // GIRISKARTID
    QString memberName;
    QString memberType;
};

// One card read at one reader: what the handling of that card works on, from the read to the
// turnstile. The reader is a copy of its slot at the moment of the read, so an operator's
// reload of the table while the card is handled cannot change it.
struct CardRead {
    int slot = 0; // index in the reader table: panel R(slot+1)
    ReaderSlot reader;
    QString card;
    QDateTime time; // when the card was read, on the station's clock
    Customer customer;
};
