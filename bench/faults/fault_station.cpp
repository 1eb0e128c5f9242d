// gatestation_faults FOLDER: the station of a prepared station folder, run in this process
// without a display for the fault script (bench/faults/run), which kills it at random moments.
//
// It composes the real station (StationApp) over the folder's settings file and database, with
// the reader library from the folder, then presses "AÇ PORT" and "Tarama" as an operator would
// and scans until SIGTERM or SIGINT, which press "Taramayı Durdur" so that the card in hand is
// finished first. Message boxes are answered at once and written to standard error; the input
// box gets Cancel. The reading log (Memo1) and the message board (Memo2) are copied to standard
// output, one stamped line per line, so the script can tell failed passages and refusals apart.

#include <conta100library.h>
#include <stationapp.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QTest>
#include <QTextBlock>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int Copied = 1;
int signalPipe[2] = { -1, -1 };

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

QString stamp()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// Copies the lines added to `log` to standard output, prefixed with the time and `tag`. The
// station clears its logs and drops their oldest lines, so the lines copied are marked (a
// block's user state) rather than counted.
void mirror(QPlainTextEdit* log, const char* tag)
{
    QObject::connect(log, &QPlainTextEdit::textChanged, log, [log, tag] {
        QTextDocument* document = log->document();
        if (document->isEmpty())
            return;
        QTextBlock first = document->lastBlock();
        if (first.userState() == Copied)
            return;
        while (first.previous().isValid() && first.previous().userState() != Copied)
            first = first.previous();
        for (QTextBlock block = first; block.isValid(); block = block.next()) {
            std::printf("%s %s %s\n", qPrintable(stamp()), tag, qPrintable(block.text()));
            block.setUserState(Copied);
        }
        std::fflush(stdout);
    });
}

}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: gatestation_faults STATION-FOLDER\n");
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();

    if (::pipe2(signalPipe, O_CLOEXEC) != 0)
        return 1;
    struct sigaction action { };
    action.sa_handler = onSignal;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);

    const auto report = [](const char* kind) {
        return [kind](const QString& text) {
            std::fprintf(stderr, "%s %s: %s\n", qPrintable(stamp()), kind, qPrintable(text));
        };
    };
    StationApp::Options options;
    options.controller = std::make_unique<ContA100Library>(folder);
    options.dialogs.showMessage = report("message");
    options.dialogs.showError = report("error");
    options.dialogs.inputQuery = [](const QString&, const QString&) { return QString(); };
    options.readersWindowError = report("readers window error");
    StationApp station(folder + QStringLiteral("/gatestation"), std::move(options));
    MainWindow& window = station.mainWindow();
    mirror(window.findChild<QPlainTextEdit*>(QStringLiteral("Memo1")), "log");
    mirror(window.findChild<QPlainTextEdit*>(QStringLiteral("Memo2")), "board");

    bool stopping = false;
    QSocketNotifier stopRequest(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopRequest, &QSocketNotifier::activated, [&] {
        char byte;
        [[maybe_unused]] const ssize_t read = ::read(signalPipe[0], &byte, 1);
        stopping = true;
        QTest::mouseClick(
            window.findChild<QAbstractButton*>(QStringLiteral("Button3")), Qt::LeftButton);
    });

    window.show();
    QCoreApplication::processEvents();
    QTest::mouseClick(
        window.findChild<QAbstractButton*>(QStringLiteral("Button1")), Qt::LeftButton);
    station.settle();
    if (station.station().readers().isEmpty()) {
        std::fprintf(
            stderr, "gatestation_faults: no readers were loaded from %s\n", qPrintable(folder));
        return 1;
    }
    std::printf("%s started scanning\n", qPrintable(stamp()));
    std::fflush(stdout);
    // The scanning loop runs inside the click and returns once scanning stops.
    while (!stopping) {
        QTest::mouseClick(
            window.findChild<QAbstractButton*>(QStringLiteral("btnTarama")), Qt::LeftButton);
        station.settle();
        if (!stopping) {
            std::fprintf(
                stderr, "%s scanning stopped by itself; starting it again\n", qPrintable(stamp()));
            QTest::qWait(100);
        }
    }
    std::printf("%s stopped\n", qPrintable(stamp()));
    return 0;
}
