/*
 * Builds the main window: a top band of command buttons, a left column with the reader panels,
 * radio items, colour legend and reading log, and a large message board. After attach, every
 * button and the restart timer go through runHandler, so an escaping exception becomes an error
 * box. The handlers pass commands to the engine, and the reader definitions and device test sit
 * behind the access-code prompt, whose answers are journalled. The StationView overrides paint
 * panel states, set captions, move the radio selection and write to the log and board. Panel
 * palettes are cached per state, and each panel remembers the state it shows, so a repeated
 * identical update costs nothing.
 */
#include "mainwindow.h"

#include "panelcolors.h"

#include <journal.h>

#include "devicetestwindow.h"
#include "historywindow.h"
#include <journalsettings.h>
#include <stationfont.h>

#include <enginethread.h>
#include <settingkeys.h>
#include <settings.h>
#include <stationerror.h>

#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QTime>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QColor Maroon { 128, 0, 0 };

// Fixed pixel sizes for the top band's height, the left column's width and the reading log's
// height. The message board takes all the remaining space.
constexpr int TopBandHeight = 81;
constexpr int LeftColumnWidth = 264;
constexpr int LogHeight = 200;

// Reader m_panels and radio items share one vertical grid: item k and panel Rk both start at
// PanelTop + PanelStep * (k - 1), so the item checked while a reader is polled points at
// that reader's panel.
constexpr int PanelLeft = 42;
constexpr int PanelTop = 14;
// Item 12 and panel R12 both start at 14 + 24 × 11 = 278 and, at 23 high, end at 301.
constexpr int PanelStep = 24;
constexpr int PanelWidth = 37;
constexpr int PanelHeight = 23;
constexpr int RadioGroupWidth = 84;
// Tall enough for the twelfth item on the m_panels' grid (bottom 301) and the group's frame.
constexpr int RadioGroupHeight = PanelTop + PanelStep * MainWindow::PanelCount + 4;

// The legend starts where the radio group ends (x 84) and, being 178 wide, ends at 262, inside the
// 264-wide left column.
constexpr int LegendLeft = RadioGroupWidth;
constexpr int LegendWidth = 178;
constexpr int LegendHeight = 276;

// The caption each panel shows until setPanelCaption gives it a reader's ID. The legend samples
// show it as well.
QString panelGridCaption() { return QStringLiteral("???"); }

QLabel* makePanel(QWidget* parent, const QString& name)
{
    auto* panel = new QLabel(panelGridCaption(), parent);
    panel->setObjectName(name);
    panel->setAlignment(Qt::AlignCenter);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    // Auto-fill is needed for the palette's Window colour to paint the label's background. Without
    // it, only the text colour would change.
    panel->setAutoFillBackground(true);
    return panel;
}

// Used for the legend samples. It returns early when the panel already shows the colour.
void paintPanel(QLabel* panel, const QColor& color)
{
    QPalette palette = panel->palette();
    if (palette.color(QPalette::Window) == color)
        return;
    palette.setColor(QPalette::Window, color);
    // The reader ID stays readable on the dark colours (green, red, blue).
    const int luma = (299 * color.red() + 587 * color.green() + 114 * color.blue()) / 1000;
    // Luma is a weighted brightness from 0 to 255. A colour (0, 128, 0) gives 587 × 128 / 1000 =
    // 75, below 100, so its text is white. (255, 255, 0) gives (76245 + 149685) / 1000 = 225, so
    // its text is black.
    palette.setColor(QPalette::WindowText, luma < 100 ? Qt::white : Qt::black);
    panel->setPalette(palette);
}

// Serves both QPushButton and QToolButton, and every button is 111 wide. The callers place them in
// three columns at x 402, 521 and 640, with tops 3, 28 and 53.
template <typename Button>
Button* makeButton(
    QWidget* parent, const char* name, const QString& text, int left, int top, int height)
{
    auto* button = new Button(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setGeometry(left, top, 111, height);
    return button;
}

}

// Only builds the controls and the default dialogs. Nothing is connected until attach, so clicks
// before then do nothing.
MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FMain"));
    setWindowTitle(QStringLiteral("Pgzkmm [https://www.pgzkmm.example]"));
    setWindowIcon(programIcon());
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setFont(StationFont::standard());
    move(202, 173);
    resize(800, 600);

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("central"));
    auto* rows = new QVBoxLayout(central);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addWidget(buildTopBand());

    // The left column has a fixed width, so the board's stretch of 1 gives it all the spare width.
    // The body's stretch of 1 in rows gives it all the height below the fixed band.
    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    body->addWidget(buildLeftColumn());
    m_messageBoard = new QPlainTextEdit(central);
    m_messageBoard->setObjectName(QStringLiteral("Memo2"));
    m_messageBoard->setFont(StationFont::arial(37));
    // A long day of refusals must not grow the program: the newest lines stay, nothing keeps
    // an undo history.
    m_messageBoard->setMaximumBlockCount(BoardLineLimit);
    m_messageBoard->setUndoRedoEnabled(false);
    body->addWidget(m_messageBoard, 1);
    rows->addLayout(body, 1);
    setCentralWidget(central);

    // Not started here. openReaderDefinitions arms it, and both scan-starting handlers stop it.
    // The interval of 60000 ms is the minute after which scanning resumes.
    m_restartTimer = new QTimer(this);
    m_restartTimer->setObjectName(QStringLiteral("Timer1"));
    m_restartTimer->setInterval(60000);

    // The defaults. setDialogs can replace each of them on its own.
    m_dialogs.showMessage = [this](const QString& text) {
        QMessageBox box(QMessageBox::NoIcon, applicationTitle(), text, QMessageBox::Ok, this);
        box.exec();
    };
    m_dialogs.showError
        = [this](const QString& text) { QMessageBox::critical(this, applicationTitle(), text); };
    // Password echo masks the typed code. The 255-character limit goes on the dialog's inner line
    // edit found by findChild, and is skipped if none is found. Cancel returns an empty text.
    m_dialogs.inputQuery = [this](const QString& caption, const QString& prompt) {
        QInputDialog box(this);
        box.setWindowTitle(caption);
        box.setLabelText(prompt);
        box.setInputMode(QInputDialog::TextInput);
        box.setTextEchoMode(QLineEdit::Password);
        box.setTextValue(QString());
        if (auto* edit = box.findChild<QLineEdit*>())
            edit->setMaxLength(255);
        return box.exec() == QDialog::Accepted ? box.textValue() : QString();
    };
}

MainWindow::~MainWindow() = default;

QIcon MainWindow::programIcon() { return QIcon(QStringLiteral(":/resources/turnstile.png")); }

// completeBaseName drops only the last suffix, so station.v2.exe gives station.v2.
QString MainWindow::applicationTitle()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

// Must run only once: a second call would connect every signal again, and each click would then
// run its handler twice. The button pointers it wires were set by the constructor.
void MainWindow::attach(EngineThread& engine, Settings& settings, QDialog& readersWindow)
{
    m_engine = &engine;
    m_settings = &settings;
    m_readersWindow = &readersWindow;

    // A failed command is shown as its handler always showed it: the port's in a message box,
    // the others in the standard error box.
    connect(&engine, &EngineThread::commandFailed, this,
        [this](EngineThread::Command command, const QString& message) {
            if (command == EngineThread::Command::OpenPort)
                m_dialogs.showMessage(QStringLiteral("Hata olustu : ") + message);
            else
                m_dialogs.showError(message);
        });

    // Every connection goes through runHandler, so an exception thrown by a handler becomes an
    // error box instead of leaving the slot. A generic lambda lets clicked and timeout signals
    // from different sender types share one helper.
    const auto wire = [this](auto* sender, auto signal, void (MainWindow::*handler)()) {
        connect(sender, signal, this, [this, handler] { runHandler(handler); });
    };
    wire(m_openPortButton, &QPushButton::clicked, &MainWindow::openPort);
    wire(m_scanButton, &QPushButton::clicked, &MainWindow::startScanning);
    wire(m_stopButton, &QPushButton::clicked, &MainWindow::stopScanning);
    wire(m_readersButton, &QToolButton::clicked, &MainWindow::openReaderDefinitions);
    wire(m_settingsButton, &QToolButton::clicked, &MainWindow::openSettingsFile);
    wire(m_deviceTestButton, &QPushButton::clicked, &MainWindow::openDeviceTest);
    wire(m_historyButton, &QPushButton::clicked, &MainWindow::openHistory);
    wire(m_restartTimer, &QTimer::timeout, &MainWindow::restartScanningOnTimer);
}

void MainWindow::showNotice(const QString& text) { showNoticeWindow(text); }

void MainWindow::showNoticeWindow(const QString& message)
{
    // The count grows only while the same text arrives in a row, and a different text resets it to
    // 1. For example, A, A, A shows A with (3 kez), and a following B shows B alone.
    m_errorRepeats = message == m_lastError ? m_errorRepeats + 1 : 1;
    m_lastError = message;
    // A single box is made on first need and reused, so repeats update its text instead of
    // stacking windows. It is non-modal, so the window stays usable.
    if (!m_errorNotice) {
        m_errorNotice
            = new QMessageBox(QMessageBox::Warning, applicationTitle(), {}, QMessageBox::Ok, this);
        m_errorNotice->setObjectName(QStringLiteral("errorNotice"));
        m_errorNotice->setWindowModality(Qt::NonModal);
    }
    m_errorNotice->setText(m_errorRepeats > 1
            ? QStringLiteral("%1\n\n(%2 kez)").arg(message).arg(m_errorRepeats)
            : message);
    m_errorNotice->show();
}

void MainWindow::setDialogs(const Dialogs& replacements)
{
    if (replacements.showMessage)
        m_dialogs.showMessage = replacements.showMessage;
    if (replacements.showError)
        m_dialogs.showError = replacements.showError;
    if (replacements.inputQuery)
        m_dialogs.inputQuery = replacements.inputQuery;
}

// Only errors derived from std::exception are caught. messageOf supplies the box's text, and the
// program goes on.
void MainWindow::runHandler(void (MainWindow::*handler)())
{
    try {
        (this->*handler)();
    } catch (const std::exception& error) {
        m_dialogs.showError(messageOf(error));
    }
}

// Dereferences m_engine, so it must run after attach. showEvent checks this before calling it.
void MainWindow::onShown() { m_engine->windowShown(); }

void MainWindow::openPort() { m_engine->openPortAndLoad(); }

void MainWindow::startScanning()
{
    // Stopping the timer first means a start by hand cancels the pending automatic restart, so the
    // engine is not asked to start twice.
    m_restartTimer->stop();
    m_engine->startScanning();
}

void MainWindow::stopScanning() { m_engine->stopScanning(); }

void MainWindow::openReaderDefinitions()
{
    // Stopped first, so the timer cannot restart scanning while the code prompt or the readers
    // window is open.
    m_restartTimer->stop();
    // Every way out re-arms the timer, so scanning starts again by itself a minute later.
    const auto rearm = qScopeGuard([this] { m_restartTimer->start(); });
    if (!accessGranted())
        return;
    // The gates go on with the table as loaded while the window is open; the engine loads
    // the new one between two visits.
    m_readersWindow->exec();
    // The reload is requested whether the readers window was accepted or cancelled.
    m_engine->loadReaders();
}

bool MainWindow::accessGranted()
{
    const QString typed
        = m_dialogs.inputQuery(QStringLiteral("Pgzkmm"), QStringLiteral("Sistem Sifresi"));
    // An empty answer, from Cancel or from OK with nothing typed, returns false and is not
    // journalled. A right answer, and any wrong non-empty one, is journalled.
    const bool granted = typed == QLatin1String(AccessCode);
    // Cancel is no answer; the code typed is never recorded.
    if (m_journal && (granted || !typed.isEmpty())) {
        JournalEvent event;
        event.kind = granted ? EventKind::AccessCodeRight : EventKind::AccessCodeWrong;
        event.text = granted ? QStringLiteral("Sistem şifresi doğru")
                             : QStringLiteral("Sistem şifresi yanlış");
        m_journal->record(event);
    }
    return granted;
}

void MainWindow::openSettingsFile() { m_settings->openInEditor(); }

// The device test window pulses any turnstile by hand: it is behind the access code, like the
// reader definitions, and every pulse it gives is written to the reading log.
void MainWindow::openDeviceTest()
{
    if (!accessGranted())
        return;
    // Made once as a child of this window, so the factory and the observer are set once. Later
    // opens only refresh the inputs.
    if (!m_deviceTestWindow) {
        // Its calls run on the engine's thread, between two visits.
        EngineThread* engine = m_engine;
        m_deviceTestWindow = new Kdt4000TestWindow(
            [engine]() -> ReaderController& { return engine->controllerOnEngine(); }, this);
        // Every pulse given by hand is written to the reading log. When a journal is set, it is
        // also journalled with the reader number and the same line.
        m_deviceTestWindow->setRelayObserver([this](int reader, int relay) {
            const QString line
                = QStringLiteral("KDT-4000 >> elle röle: ReaderId : %1 Röle : %2 Saat : %3")
                      .arg(reader)
                      .arg(relay)
                      .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
            appendLog(line);
            if (m_journal) {
                JournalEvent event;
                event.kind = EventKind::ManualPulse;
                event.reader = reader;
                event.text = line;
                m_journal->record(event);
            }
        });
    }
    // The port as the settings give it; the first panel's caption is the first reader's ID.
    bool loaded = false;
    // If R1's caption is not a number, for instance still the grid caption, toInt fails and reader
    // 1 is used.
    const int firstReader = panelCaption(1).toInt(&loaded);
    m_deviceTestWindow->startAt(m_settings->number(SettingKeys::ComPort),
        m_settings->number(SettingKeys::BaudRate), loaded ? firstReader : 1);
    m_deviceTestWindow->exec();
}

void MainWindow::openHistory()
{
    // Non-modal and reused. raise and activateWindow bring an existing window to the front instead
    // of making a second one.
    if (!m_historyWindow)
        m_historyWindow
            = new HistoryWindow(journalFilePath(*m_settings), m_settings->executablePath(), this);
    m_historyWindow->show();
    m_historyWindow->raise();
    m_historyWindow->activateWindow();
}

void MainWindow::restartScanningOnTimer()
{
    // The timer repeats every minute, so it is stopped before the scan starts. Only
    // openReaderDefinitions arms it again.
    m_restartTimer->stop();
    m_engine->startScanning();
}

void MainWindow::showEvent(QShowEvent* event)
{
    // Show events from the window system, such as a restore from minimised, are spontaneous. Only
    // the program's own show calls windowShown, and only once attach has set the engine.
    QMainWindow::showEvent(event);
    // A window restored by the window system is not shown anew.
    if (!event->spontaneous() && m_engine)
        runHandler(&MainWindow::onShown);
}

// Closing ends the program. The scanning loop is told to stop; it ends after the visit under
// way, and the engine's thread ends when the station is taken down.
void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_engine)
        m_engine->stopScanning();
    QMainWindow::closeEvent(event);
}

QWidget* MainWindow::buildTopBand()
{
    // Made without a parent. Adding it to the layout reparents it into the central widget, and
    // buildLeftColumn's column is handled the same way.
    auto* band = new QWidget;
    band->setObjectName(QStringLiteral("topBand"));
    band->setFixedHeight(TopBandHeight);

    auto* icon = new QLabel(band);
    icon->setObjectName(QStringLiteral("iconImage"));
    // The same resource as programIcon, scaled into a 41×45 box.
    icon->setPixmap(QPixmap(QStringLiteral(":/resources/turnstile.png")));
    icon->setScaledContents(true);
    icon->setGeometry(6, 19, 41, 45);

    auto* heading = new QLabel(QStringLiteral("Pgzkmm Geçiş Kontrol Sistemi"), band);
    heading->setObjectName(QStringLiteral("headingLabel"));
    heading->setFont(StationFont::tahoma(27));
    QPalette palette = heading->palette();
    palette.setColor(QPalette::WindowText, Maroon);
    heading->setPalette(palette);
    heading->move(55, 23);
    // adjustSize sizes the label to the heading text at the 27-point font.
    heading->adjustSize();

    m_openPortButton
        = makeButton<QPushButton>(band, "Button1", QStringLiteral("AÇ PORT"), 402, 3, 25);
    m_scanButton
        = makeButton<QPushButton>(band, "btnTarama", QStringLiteral("Tarama"), 402, 28, 25);
    m_stopButton
        = makeButton<QPushButton>(band, "Button3", QStringLiteral("Taramayı Durdur"), 402, 53, 25);
    m_readersButton = makeButton<QToolButton>(
        band, "SpeedButton1", QStringLiteral("Card Reader Ayarları"), 521, 3, 24);
    m_settingsButton = makeButton<QToolButton>(
        band, "SpeedButton2", QStringLiteral("Çalışma Parametreleri"), 521, 28, 24);
    m_deviceTestButton
        = makeButton<QPushButton>(band, "Button2", QStringLiteral("KDT-4000"), 521, 53, 25);
    m_historyButton
        = makeButton<QPushButton>(band, "btnGecmis", QStringLiteral("Geçmiş"), 640, 3, 25);
    // Auto-raise draws the two tool buttons flat until the pointer is over them.
    m_readersButton->setAutoRaise(true);
    m_settingsButton->setAutoRaise(true);
    return band;
}

QWidget* MainWindow::buildLeftColumn()
{
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("leftColumn"));
    column->setFixedWidth(LeftColumnWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* readers = new QWidget(column);
    readers->setObjectName(QStringLiteral("readerArea"));
    readers->setMinimumHeight(RadioGroupHeight);
    layout->addWidget(readers, 1);

    m_radioGroup = new QGroupBox(QStringLiteral("Card Readers"), readers);
    m_radioGroup->setObjectName(QStringLiteral("RadioGroup1"));
    m_radioGroup->setGeometry(0, 0, RadioGroupWidth, RadioGroupHeight);
    m_radioItems = new QButtonGroup(this);
    // Item i spans x 3 to 42, ending where panel Ri+1 begins on the same row. The ids 0..11 make
    // checkedId match radioItemIndex's range.
    for (int i = 0; i < PanelCount; ++i) {
        auto* item = new QRadioButton(QString::number(i + 1), m_radioGroup);
        item->setObjectName(QStringLiteral("RadioGroup1_%1").arg(i + 1));
        item->setGeometry(3, PanelTop + PanelStep * i, PanelLeft - 3, PanelHeight);
        m_radioItems->addButton(item, i);
        m_radioButtons[i] = item;
    }

    buildLegend(readers);

    for (int k = 1; k <= PanelCount; ++k) {
        QLabel* panel = makePanel(readers, QStringLiteral("R%1").arg(k));
        panel->setGeometry(PanelLeft, PanelTop + PanelStep * (k - 1), PanelWidth, PanelHeight);
        // The panels lie inside the radio group's area (x 42..79 of its 0..84), so each is raised
        // to stay in front of it.
        panel->raise();
        m_panels[k - 1] = panel;
    }

    m_readingLog = new QPlainTextEdit(column);
    m_readingLog->setObjectName(QStringLiteral("Memo1"));
    m_readingLog->setFixedHeight(LogHeight);
    // Past LogLineLimit (1000) blocks, the oldest lines are dropped as new ones are appended.
    m_readingLog->setMaximumBlockCount(LogLineLimit);
    m_readingLog->setUndoRedoEnabled(false);
    layout->addWidget(m_readingLog);
    return column;
}

QWidget* MainWindow::buildLegend(QWidget* parent)
{
    auto* legend = new QWidget(parent);
    legend->setObjectName(QStringLiteral("legend"));
    legend->setGeometry(LegendLeft, 0, LegendWidth, LegendHeight);

    auto* heading = new QLabel(QStringLiteral("Renklerin anlamları"), legend);
    heading->setObjectName(QStringLiteral("legendHeading"));
    QFont font = StationFont::arial(13);
    font.setUnderline(true);
    heading->setFont(font);
    QPalette palette = heading->palette();
    palette.setColor(QPalette::WindowText, Maroon);
    heading->setPalette(palette);
    heading->move(12, 13);
    heading->adjustSize();

    struct Entry {
        QColor color;
        const char* label;
    };
    // An invalid colour keeps the window's own colour: the last sample explains that a
    // panel's text is its reader's ID.
    const Entry entries[] = {
        { PanelColor::Green, "Aktif çalışıyor." },
        { PanelColor::SkyBlue, "Reader bulunamadı." },
        { PanelColor::Red, "Geçiş engellendi." },
        { PanelColor::Yellow, "Geçişe izin verildi." },
        { PanelColor::Grey, "Kurulu değil" },
        { QColor(), "Card Reader ID" },
    };
    // The samples start at 38 and step by PanelStep: tops 38, 62, 86, 110, 134 and 158, so the
    // last ends at 181, well within LegendHeight.
    int top = 38;
    int n = 1;
    for (const Entry& entry : entries) {
        QLabel* sample = makePanel(legend, QStringLiteral("legendPanel%1").arg(n));
        sample->setGeometry(2, top, PanelWidth, PanelHeight);
        if (entry.color.isValid())
            paintPanel(sample, entry.color);
        else
            sample->setFrameStyle(QFrame::NoFrame);

        auto* label = new QLabel(QString::fromUtf8(entry.label), legend);
        label->setObjectName(QStringLiteral("legendLabel%1").arg(n));
        label->setGeometry(43, top, LegendWidth - 43, PanelHeight);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        top += PanelStep;
        ++n;
    }
    return legend;
}

QLabel* MainWindow::panel(int k) const
{
    return k >= 1 && k <= PanelCount ? m_panels[k - 1] : nullptr;
}

QColor MainWindow::panelColor(int k) const
{
    QLabel* p = panel(k);
    // Gives the panel's current Window colour, which is the state colour after setPanelState, or
    // an invalid QColor for a k out of range.
    return p ? p->palette().color(QPalette::Window) : QColor();
}

QString MainWindow::panelCaption(int k) const
{
    QLabel* p = panel(k);
    return p ? p->text() : QString();
}

// QButtonGroup::checkedId gives -1 when no item is checked, for instance after
// selectRadioItem(-1).
int MainWindow::radioItemIndex() const { return m_radioItems->checkedId(); }

QRadioButton* MainWindow::radioItem(int i) const
{
    return i >= 0 && i < PanelCount ? m_radioButtons[i] : nullptr;
}

// Called twice on every visit of the scanning loop: each state's palette is made once, and a
// panel already showing the state is left alone.
void MainWindow::setPanelState(int k, PanelState state)
{
    QLabel* p = panel(k);
    // A k out of range is ignored. m_shownStates starts empty, so the first state given to a panel
    // is always applied.
    if (!p || m_shownStates[k - 1] == state)
        return;
    // The state's value indexes the palette cache, so it must be below PanelStateCount.
    const auto index = std::size_t(state);
    if (!m_statePalettes[index]) {
        // The cached palette starts from the palette of whichever panel first needs that state.
        // Later panels get that whole palette.
        QPalette palette = p->palette();
        const QColor color = PanelColor::of(state);
        palette.setColor(QPalette::Window, color);
        // The reader ID stays readable on the dark colours (green, red, blue).
        const int luma = (299 * color.red() + 587 * color.green() + 114 * color.blue()) / 1000;
        palette.setColor(QPalette::WindowText, luma < 100 ? Qt::white : Qt::black);
        m_statePalettes[index] = palette;
    }
    p->setPalette(*m_statePalettes[index]);
    m_shownStates[k - 1] = state;
}

void MainWindow::setPanelCaption(int k, const QString& caption)
{
    if (QLabel* p = panel(k))
        p->setText(caption);
}

// Like a radio group's item index: below 0 clears the choice, beyond the last item
// selects the last one.
void MainWindow::selectRadioItem(int i)
{
    if (i < 0) {
        // An exclusive QButtonGroup will not let its checked button be unchecked. Exclusivity is
        // therefore turned off around the uncheck and restored, leaving checkedId at -1.
        if (QAbstractButton* checked = m_radioItems->checkedButton()) {
            m_radioItems->setExclusive(false);
            checked->setChecked(false);
            m_radioItems->setExclusive(true);
        }
        return;
    }
    // For example, 15 checks item 11, the twelfth.
    m_radioButtons[std::min(i, PanelCount - 1)]->setChecked(true);
}

void MainWindow::appendLog(const QString& line) { m_readingLog->appendPlainText(line); }

// Because of the block limit, the count never exceeds LogLineLimit.
int MainWindow::logLineCount() const
{
    // An empty document still holds one empty block.
    return m_readingLog->document()->isEmpty() ? 0 : m_readingLog->document()->blockCount();
}

void MainWindow::clearLog() { m_readingLog->clear(); }

// Past BoardLineLimit (200) blocks, the board drops its oldest lines.
void MainWindow::appendBoard(const QString& line) { m_messageBoard->appendPlainText(line); }
