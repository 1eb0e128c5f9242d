/*
 * Folds the MSGn texts of PREADER into one line as the reader table loads.
 */
#include "readertable.h"

QString foldMessage(QString message)
{
    for (qsizetype at = message.indexOf(QLatin1String("\r\n")); at >= 0;
         at = message.indexOf(QLatin1String("\r\n")))
        message = message.left(at) + u'#' + message.mid(at + 2, 255);
    return message.left(175);
}
