#include "mainwindow.h"

#include "devicetestwindow.h"
#include <stationfont.h>

#include <settings.h>
#include <station.h>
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
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

namespace {

const QColor Maroon { 128, 0, 0 };

constexpr int TopBandHeight = 81;
constexpr int LeftColumnWidth = 264;
constexpr int LogHeight = 200;

// Reader panels and radio items share one vertical grid: item k and panel Rk both start at
// PanelTop + PanelStep * (k - 1), so the item checked while a reader is polled points at
// that reader's panel.
constexpr int PanelLeft = 42;
constexpr int PanelTop = 14;
constexpr int PanelStep = 24;
constexpr int PanelWidth = 37;
constexpr int PanelHeight = 23;
constexpr int RadioGroupWidth = 84;
// Tall enough for the twelfth item on the panels' grid (bottom 301) and the group's frame.
constexpr int RadioGroupHeight = PanelTop + PanelStep * MainWindow::PanelCount + 4;

constexpr int LegendLeft = RadioGroupWidth;
constexpr int LegendWidth = 178;
constexpr int LegendHeight = 276;

QString panelGridCaption() { return QStringLiteral("???"); }

QLabel* makePanel(QWidget* parent, const QString& name)
{
    auto* panel = new QLabel(panelGridCaption(), parent);
    panel->setObjectName(name);
    panel->setAlignment(Qt::AlignCenter);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setAutoFillBackground(true);
    return panel;
}

void paintPanel(QLabel* panel, const QColor& color)
{
    QPalette palette = panel->palette();
    if (palette.color(QPalette::Window) == color)
        return;
    palette.setColor(QPalette::Window, color);
    // The reader ID stays readable on the dark colours (green, red, blue).
    const int luma = (299 * color.red() + 587 * color.green() + 114 * color.blue()) / 1000;
    palette.setColor(QPalette::WindowText, luma < 100 ? Qt::white : Qt::black);
    panel->setPalette(palette);
}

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

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    body->addWidget(buildLeftColumn());
    Memo2 = new QPlainTextEdit(central);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setFont(StationFont::arial(37));
    body->addWidget(Memo2, 1);
    rows->addLayout(body, 1);
    setCentralWidget(central);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(60000);

    dialogs.showMessage = [this](const QString& text) {
        QMessageBox box(QMessageBox::NoIcon, applicationTitle(), text, QMessageBox::Ok, this);
        box.exec();
    };
    dialogs.showError
        = [this](const QString& text) { QMessageBox::critical(this, applicationTitle(), text); };
    dialogs.inputQuery = [this](const QString& caption, const QString& prompt) {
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

QString MainWindow::applicationTitle()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

void MainWindow::attach(
    Station& station, Settings& settings, QDialog& readersWindow, ReaderController& controller)
{
    m_station = &station;
    m_settings = &settings;
    m_readersWindow = &readersWindow;
    m_controller = &controller;

    const auto wire = [this](auto* sender, auto signal, void (MainWindow::*handler)()) {
        connect(sender, signal, this, [this, handler] { runHandler(handler); });
    };
    wire(Button1, &QPushButton::clicked, &MainWindow::openPort);
    wire(btnTarama, &QPushButton::clicked, &MainWindow::startScanning);
    wire(Button3, &QPushButton::clicked, &MainWindow::stopScanning);
    wire(SpeedButton1, &QToolButton::clicked, &MainWindow::openReaderDefinitions);
    wire(SpeedButton2, &QToolButton::clicked, &MainWindow::openSettingsFile);
    wire(Button2, &QPushButton::clicked, &MainWindow::openDeviceTest);
    wire(Timer1, &QTimer::timeout, &MainWindow::restartScanningOnTimer);
}

void MainWindow::runHandler(void (MainWindow::*handler)())
{
    try {
        (this->*handler)();
    } catch (const std::exception& error) {
        dialogs.showError(messageOf(error));
    }
}

void MainWindow::onShown()
{
    m_station->scanning = true;
    m_station->readPortSettings();
}

void MainWindow::openPort()
{
    try {
        m_station->openPortAndLoad();
    } catch (const std::exception& error) {
        dialogs.showMessage(QStringLiteral("Hata olustu : ") + messageOf(error));
    }
}

void MainWindow::startScanning()
{
    Timer1->stop();
    m_station->scan();
}

void MainWindow::stopScanning() { m_station->stopScanning(); }

void MainWindow::openReaderDefinitions()
{
    Timer1->stop();
    // Every way out re-arms the timer, so scanning starts again by itself a minute later.
    const auto rearm = qScopeGuard([this] { Timer1->start(); });
    if (dialogs.inputQuery(QStringLiteral("Pgzkmm"), QStringLiteral("Sistem Sifresi"))
        != QLatin1String(AccessCode))
        return;
    m_readersWindow->exec();
    m_station->loadReaders();
}

void MainWindow::openSettingsFile() { m_settings->openInEditor(); }

void MainWindow::openDeviceTest()
{
    if (!FTestMainKDT) {
        ReaderController* controller = m_controller;
        FTestMainKDT = new Kdt4000TestWindow(
            [controller]() -> ReaderController& { return *controller; }, this);
    }
    FTestMainKDT->exec();
}

void MainWindow::restartScanningOnTimer()
{
    Timer1->stop();
    m_station->scan();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // A window restored by the window system is not shown anew.
    if (!event->spontaneous() && m_station)
        runHandler(&MainWindow::onShown);
}

// Closing ends the program. A scanning loop that runs below this event is told to stop; it
// ends after the visit under way, and the program's event loop returns after it.
void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_station)
        m_station->stopScanning();
    QMainWindow::closeEvent(event);
}

QWidget* MainWindow::buildTopBand()
{
    auto* band = new QWidget;
    band->setObjectName(QStringLiteral("topBand"));
    band->setFixedHeight(TopBandHeight);

    auto* icon = new QLabel(band);
    icon->setObjectName(QStringLiteral("iconImage"));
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
    heading->adjustSize();

    Button1 = makeButton<QPushButton>(band, "Button1", QStringLiteral("AÇ PORT"), 402, 3, 25);
    btnTarama = makeButton<QPushButton>(band, "btnTarama", QStringLiteral("Tarama"), 402, 28, 25);
    Button3
        = makeButton<QPushButton>(band, "Button3", QStringLiteral("Taramayı Durdur"), 402, 53, 25);
    SpeedButton1 = makeButton<QToolButton>(
        band, "SpeedButton1", QStringLiteral("Card Reader Ayarları"), 521, 3, 24);
    SpeedButton2 = makeButton<QToolButton>(
        band, "SpeedButton2", QStringLiteral("Çalışma Parametreleri"), 521, 28, 24);
    Button2 = makeButton<QPushButton>(band, "Button2", QStringLiteral("KDT-4000"), 521, 53, 25);
    SpeedButton1->setAutoRaise(true);
    SpeedButton2->setAutoRaise(true);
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

    RadioGroup1 = new QGroupBox(QStringLiteral("Card Readers"), readers);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    RadioGroup1->setGeometry(0, 0, RadioGroupWidth, RadioGroupHeight);
    radioItems = new QButtonGroup(this);
    for (int i = 0; i < PanelCount; ++i) {
        auto* item = new QRadioButton(QString::number(i + 1), RadioGroup1);
        item->setObjectName(QStringLiteral("RadioGroup1_%1").arg(i + 1));
        item->setGeometry(3, PanelTop + PanelStep * i, PanelLeft - 3, PanelHeight);
        radioItems->addButton(item, i);
        radioButtons[i] = item;
    }

    buildLegend(readers);

    for (int k = 1; k <= PanelCount; ++k) {
        QLabel* panel = makePanel(readers, QStringLiteral("R%1").arg(k));
        panel->setGeometry(PanelLeft, PanelTop + PanelStep * (k - 1), PanelWidth, PanelHeight);
        panel->raise();
        panels[k - 1] = panel;
    }
    std::tie(R1, R2, R3, R4, R5, R6, R7, R8, R9, R10, R11, R12) = std::tuple_cat(panels);

    Memo1 = new QPlainTextEdit(column);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFixedHeight(LogHeight);
    layout->addWidget(Memo1);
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
    return k >= 1 && k <= PanelCount ? panels[k - 1] : nullptr;
}

QColor MainWindow::panelColor(int k) const
{
    QLabel* p = panel(k);
    return p ? p->palette().color(QPalette::Window) : QColor();
}

QString MainWindow::panelCaption(int k) const
{
    QLabel* p = panel(k);
    return p ? p->text() : QString();
}

int MainWindow::radioItemIndex() const { return radioItems->checkedId(); }

QRadioButton* MainWindow::radioItem(int i) const
{
    return i >= 0 && i < PanelCount ? radioButtons[i] : nullptr;
}

void MainWindow::setPanelColor(int k, const QColor& color)
{
    if (QLabel* p = panel(k))
        paintPanel(p, color);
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
        if (QAbstractButton* checked = radioItems->checkedButton()) {
            radioItems->setExclusive(false);
            checked->setChecked(false);
            radioItems->setExclusive(true);
        }
        return;
    }
    radioButtons[std::min(i, PanelCount - 1)]->setChecked(true);
}

void MainWindow::appendLog(const QString& line) { Memo1->appendPlainText(line); }

int MainWindow::logLineCount() const
{
    // An empty document still holds one empty block.
    return Memo1->document()->isEmpty() ? 0 : Memo1->document()->blockCount();
}

void MainWindow::clearLog() { Memo1->clear(); }

void MainWindow::appendBoard(const QString& line) { Memo2->appendPlainText(line); }

// Paints everything that changed since the last call, at once, then runs the pending
// events. Repainting only the changed controls keeps the scanning loop's per-reader cost
// far below a full repaint of the window (the board's large text included).
void MainWindow::processPendingEvents()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::processEvents();
}
