#pragma once

#include <QString>

// The columns of PREADER, the table of reader definitions, in one place: the schema, the
// reader table load, the reader definitions window and the demo's seed all name them from
// here. Each reader has ControlCount control statements; statement n (1-based) has the
// columns SQLn, MSGn, CIKSINn, NOTETn, NOTACIKn and KAYITDONSUNn.
namespace ReaderColumns {

inline constexpr int ControlCount = 10;

inline QString table() { return QStringLiteral("PREADER"); }
inline QString id() { return QStringLiteral("ID"); }
inline QString readerId() { return QStringLiteral("RID"); }
inline QString departmentCode() { return QStringLiteral("DEPKODU"); }
inline QString direction() { return QStringLiteral("GC"); }
inline QString exitCheck() { return QStringLiteral("CKONTROL"); }

inline QString statement(int n) { return QStringLiteral("SQL%1").arg(n); }
inline QString message(int n) { return QStringLiteral("MSG%1").arg(n); }
inline QString letThrough(int n) { return QStringLiteral("CIKSIN%1").arg(n); }
inline QString takeNote(int n) { return QStringLiteral("NOTET%1").arg(n); }
inline QString noteText(int n) { return QStringLiteral("NOTACIK%1").arg(n); }
inline QString refuseOnRow(int n) { return QStringLiteral("KAYITDONSUN%1").arg(n); }

}
