// Writes the pictures of the reader definitions window's two pages, with a few readers of
// sample data, as readers_list.png and readers_record.png into the folder given (default:
// the current folder). Runs on the offscreen platform unless another is chosen.
#include "tempstation.h"

#include <readerswindow.h>

#include <QApplication>
#include <QTabWidget>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");

    TempStation station;
    station.exec(QString::fromUtf8(
        "INSERT INTO PREADER (RID, DEPKODU, GC, CKONTROL, SQL1, MSG1, KAYITDONSUN1, SQL2, MSG2, "
        "KAYITDONSUN2) VALUES "
        "(1, 'HAVUZ', 'G', 1, 'SELECT PUYENO FROM GIRISKART WHERE KARTNO = XCARDID', "
        "'Kartınız tanımlı' || char(13, 10) || 'değil, lütfen' || char(13, 10) || 'danışmaya' || "
        "char(13, 10) || 'başvurunuz.', 0, "
        "'SELECT GSAAT AS SAAT FROM GIRISKART WHERE KARTNO = XCARDID AND GIRDI = 1', "
        "'XADSOYAD20' || char(13, 10) || 'Giriş saati XQSAAT', 1)"));
    station.exec(QStringLiteral(
        "INSERT INTO PREADER (RID, DEPKODU, GC, CKONTROL) VALUES (2, 'HAVUZ', 'C', 1)"));
    station.exec(QStringLiteral(
        "INSERT INTO PREADER (RID, DEPKODU, GC, CKONTROL) VALUES (3, 'SPA', 'G', 0)"));
    station.exec(QStringLiteral(
        "INSERT INTO PREADER (RID, DEPKODU, GC, CKONTROL) VALUES (4, 'SPA', 'C', 0)"));

    ReadersWindow window(station.connection);
    window.setErrorHandler([](const QString& message) { qWarning("%s", qPrintable(message)); });
    window.show();
    QApplication::processEvents();
    bool saved = window.grab().save(folder + QStringLiteral("/readers_record.png"));
    window.findChild<QTabWidget*>(QStringLiteral("PC"))->setCurrentIndex(0); // "Liste"
    QApplication::processEvents();
    saved = window.grab().save(folder + QStringLiteral("/readers_list.png")) && saved;
    return saved ? 0 : 1;
}
