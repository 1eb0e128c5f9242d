/*
 * Builds the history dialog: an events tab with filter controls over a HistoryModel grid, and a
 * tab for the DayPane. Edits to the controls restart a 300 ms single-shot timer whose timeout
 * calls applyFilter, which turns the controls into a JournalFilter and hands it to the model.
 * Return in a text field, the clear button and the constructor apply the filter at once. While the
 * window is shown, today's figures are requested from the journal reader thread at once and then
 * every 30 seconds, and the inside counter, when there is one, is started. Export reads the
 * journal on this thread with the filter the model holds.
 */
#include "historywindow.h"

#include "daypane.h"
#include "historymodel.h"

#include <busycursor.h>
#include <insidecounter.h>
#include <journalreader.h>
#include <journalreaderthread.h>
#include <stationerror.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The outcome choices: everything, the card outcomes together, then each kind.
constexpr int AllKinds = -1;
// These are the item data of the outcome box: filterFromControls sets no kinds for AllKinds and
// the four card kinds for CardOutcomes.
constexpr int CardOutcomes = -2;

}

HistoryWindow::HistoryWindow(
    const QString& journalPath, const QString& executablePath, QWidget* parent)
    : QDialog(parent)
    , m_journalPath(journalPath)
    , m_executablePath(executablePath)
    , m_reader(std::make_unique<JournalReaderThread>(journalPath))
{
    setObjectName(QStringLiteral("FHistory"));
    setWindowTitle(QStringLiteral("Geçmiş"));
    setModal(false);
    resize(1000, 640);

    // Built after m_reader because the model keeps a reference to the reader thread that m_reader
    // owns.
    m_model = new HistoryModel(*m_reader, this);
    // Made without a parent; addTab below takes it into the tab widget.
    m_dayPane = new DayPane;
    m_dayPane->setObjectName(QStringLiteral("dayPane"));

    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("tabs"));
    // buildEventsTab sets m_model on the grid, so the model must exist before this call.
    m_tabs->addTab(buildEventsTab(), QStringLiteral("Olaylar"));
    m_tabs->addTab(m_dayPane, QStringLiteral("Günün özeti"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);

    // Each filter edit restarts this timer, so typing applies one filter 300 ms after the last
    // keystroke instead of one per key.
    m_filterDelay = new QTimer(this);
    m_filterDelay->setSingleShot(true);
    m_filterDelay->setInterval(300);
    connect(m_filterDelay, &QTimer::timeout, this, &HistoryWindow::applyFilter);

    // Not started here: showEvent starts it and hideEvent stops it.
    m_dayTimer = new QTimer(this);
    m_dayTimer->setInterval(30000);
    connect(m_dayTimer, &QTimer::timeout, this, &HistoryWindow::refreshDay);

    // The status line shows the row count and, while canFetchMore is true, a hint that scrolling
    // loads more.
    connect(m_model, &HistoryModel::pageLoaded, this, [this] {
        m_status->setText(
            QStringLiteral("%1 olay gösteriliyor%2")
                .arg(m_model->rowCount())
                .arg(m_model->canFetchMore({}) ? QStringLiteral(" (kaydırdıkça devamı gelir)")
                                               : QString()));
    });
    connect(m_model, &HistoryModel::failed, this, [this](const QString& message) {
        m_status->setText(QStringLiteral("Geçmiş okunamadı: %1").arg(message));
    });

    // With an empty executable path no counter is made, so showEvent starts none and the day pane
    // gets no inside counts.
    if (!executablePath.isEmpty()) {
        m_insideCounter = std::make_unique<InsideCounter>(executablePath);
        connect(m_insideCounter.get(), &InsideCounter::counted, m_dayPane, &DayPane::showInside);
        connect(
            m_insideCounter.get(), &InsideCounter::failed, m_dayPane, &DayPane::showInsideError);
    }
    // The first page is requested as soon as the window is built, before it is shown.
    applyFilter();
}

HistoryWindow::~HistoryWindow() = default;

QWidget* HistoryWindow::buildEventsTab()
{
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);

    m_cardEdit = new QLineEdit;
    m_cardEdit->setObjectName(QStringLiteral("edtKartNo"));
    m_cardEdit->setClearButtonEnabled(true);
    m_cardContains = new QCheckBox(QStringLiteral("içinde geçsin"));
    m_cardContains->setObjectName(QStringLiteral("chkKartIcinde"));
    m_readerBox = new QComboBox;
    m_readerBox->setObjectName(QStringLiteral("cmbOkuyucu"));
    m_readerBox->addItem(QStringLiteral("Tümü"), -1);
    // Reader ids 1 to 12 follow "Tümü", whose data -1 filterFromControls reads as no reader
    // filter.
    for (int id = 1; id <= 12; ++id)
        m_readerBox->addItem(QString::number(id), id);
    m_departmentEdit = new QLineEdit;
    m_departmentEdit->setObjectName(QStringLiteral("edtDepartman"));
    m_departmentEdit->setClearButtonEnabled(true);
    m_departmentEdit->setMaximumWidth(80);
    m_kindBox = new QComboBox;
    m_kindBox->setObjectName(QStringLiteral("cmbSonuc"));
    m_kindBox->addItem(QStringLiteral("Tümü"), AllKinds);
    m_kindBox->addItem(QStringLiteral("Kart okumaları (geçiş, red, hata)"), CardOutcomes);
    for (EventKind kind : AllEventKinds)
        m_kindBox->addItem(eventKindCaption(kind), static_cast<int>(kind));
    m_timeRange = new QCheckBox(QStringLiteral("Zaman aralığı"));
    m_timeRange->setObjectName(QStringLiteral("chkZaman"));
    // The range defaults to today from midnight to the next midnight. The edits stay disabled
    // until the time-range box is checked.
    const QDateTime today = QDate::currentDate().startOfDay();
    m_fromEdit = new QDateTimeEdit(today);
    m_fromEdit->setObjectName(QStringLiteral("dtBaslangic"));
    m_toEdit = new QDateTimeEdit(today.addDays(1));
    m_toEdit->setObjectName(QStringLiteral("dtBitis"));
    for (QDateTimeEdit* edit : { m_fromEdit, m_toEdit }) {
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
        edit->setCalendarPopup(true);
        edit->setEnabled(false);
    }
    m_exportButton = new QPushButton(QStringLiteral("Dışa aktar (CSV)"));
    m_exportButton->setObjectName(QStringLiteral("btnDisaAktar"));
    auto* clearButton = new QPushButton(QStringLiteral("Temizle"));
    clearButton->setObjectName(QStringLiteral("btnTemizle"));

    auto* filters = new QHBoxLayout;
    const auto caption = [](const QString& text) { return new QLabel(text); };
    filters->addWidget(caption(QStringLiteral("Kart No")));
    filters->addWidget(m_cardEdit, 1);
    filters->addWidget(m_cardContains);
    filters->addWidget(caption(QStringLiteral("Okuyucu")));
    filters->addWidget(m_readerBox);
    filters->addWidget(caption(QStringLiteral("Departman")));
    filters->addWidget(m_departmentEdit);
    filters->addWidget(caption(QStringLiteral("Sonuç")));
    filters->addWidget(m_kindBox);
    auto* times = new QHBoxLayout;
    times->addWidget(m_timeRange);
    times->addWidget(m_fromEdit);
    times->addWidget(caption(QStringLiteral("–")));
    times->addWidget(m_toEdit);
    times->addStretch(1);
    times->addWidget(clearButton);
    times->addWidget(m_exportButton);
    layout->addLayout(filters);
    layout->addLayout(times);

    m_table = new QTableView;
    m_table->setObjectName(QStringLiteral("gridGecmis"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setAlternatingRowColors(false);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(22);
    m_table->horizontalHeader()->setStretchLastSection(false);
    // The message column takes the spare width; the other columns get fixed widths below.
    m_table->horizontalHeader()->setSectionResizeMode(HistoryModel::Message, QHeaderView::Stretch);
    m_table->setColumnWidth(HistoryModel::Time, 140);
    m_table->setColumnWidth(HistoryModel::Kind, 150);
    m_table->setColumnWidth(HistoryModel::Reader, 70);
    m_table->setColumnWidth(HistoryModel::Card, 110);
    m_table->setColumnWidth(HistoryModel::Department, 80);
    m_table->setColumnWidth(HistoryModel::Direction, 60);
    m_table->setColumnWidth(HistoryModel::Sequence, 70);
    layout->addWidget(m_table, 1);

    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("lblDurum"));
    layout->addWidget(m_status);

    // Every control change goes through the delay timer; Return in a text field bypasses it.
    const auto later = [this] { m_filterDelay->start(); };
    connect(m_cardEdit, &QLineEdit::textChanged, this, later);
    connect(m_departmentEdit, &QLineEdit::textChanged, this, later);
    connect(m_cardEdit, &QLineEdit::returnPressed, this, &HistoryWindow::applyFilter);
    connect(m_departmentEdit, &QLineEdit::returnPressed, this, &HistoryWindow::applyFilter);
    connect(m_cardContains, &QCheckBox::toggled, this, later);
    connect(m_readerBox, &QComboBox::currentIndexChanged, this, later);
    connect(m_kindBox, &QComboBox::currentIndexChanged, this, later);
    // Checking the box enables the two date edits and then schedules the filter like any other
    // change.
    connect(m_timeRange, &QCheckBox::toggled, this, [this, later](bool on) {
        m_fromEdit->setEnabled(on);
        m_toEdit->setEnabled(on);
        later();
    });
    connect(m_fromEdit, &QDateTimeEdit::dateTimeChanged, this, later);
    connect(m_toEdit, &QDateTimeEdit::dateTimeChanged, this, later);
    // Resetting the controls fires their change signals, which start the delay timer. applyFilter
    // then stops that timer, so the cleared filter is applied once.
    connect(clearButton, &QPushButton::clicked, this, [this] {
        m_cardEdit->clear();
        m_cardContains->setChecked(false);
        m_readerBox->setCurrentIndex(0);
        m_departmentEdit->clear();
        m_kindBox->setCurrentIndex(0);
        m_timeRange->setChecked(false);
        applyFilter();
    });
    connect(m_exportButton, &QPushButton::clicked, this, &HistoryWindow::chooseExportFile);
    return tab;
}

JournalFilter HistoryWindow::filterFromControls() const
{
    JournalFilter filter;
    // Both text fields are trimmed before they go into the filter.
    filter.card = m_cardEdit->text().trimmed();
    filter.cardContains = m_cardContains->isChecked();
    // The -1 of "Tümü" leaves the reader unset.
    const int reader = m_readerBox->currentData().toInt();
    if (reader >= 0)
        filter.reader = reader;
    filter.department = m_departmentEdit->text().trimmed();
    const int kind = m_kindBox->currentData().toInt();
    // The card choice covers four kinds, including CardStale, although its caption names three
    // outcomes.
    if (kind == CardOutcomes) {
        filter.kinds = { EventKind::CardAllowed, EventKind::CardRefused, EventKind::CardFailed,
            EventKind::CardStale };
    } else if (kind != AllKinds) {
        EventKind chosen;
        // A number that eventKindFromNumber rejects leaves kinds as it was.
        if (eventKindFromNumber(kind, &chosen))
            filter.kinds = { chosen };
    }
    // Without the range box both bounds stay unset, whatever the edits show.
    if (m_timeRange->isChecked()) {
        filter.from = m_fromEdit->dateTime();
        filter.to = m_toEdit->dateTime();
    }
    return filter;
}

void HistoryWindow::applyFilter()
{
    // Stopping the timer keeps a delayed apply that is still pending from running the same query
    // again.
    m_filterDelay->stop();
    m_status->setText(QStringLiteral("Aranıyor…"));
    m_model->setFilter(filterFromControls());
}

void HistoryWindow::refreshDay()
{
    QPointer<HistoryWindow> self(this);
    // The date is taken here, on this thread, so the reader counts the day that was current when
    // the figures were asked for.
    const QDate today = QDate::currentDate();
    // The closures hold a QPointer and a copy of the date, since they run later on the reader's
    // thread and then on this one.
    m_reader->post(
        [self, today](JournalReader& reader) {
            const DayStats stats = reader.dayStats(today);
            QMetaObject::invokeMethod(
                self,
                [self, stats] {
                    self->m_dayPane->showDay(stats);
                    emit self->dayShown();
                },
                Qt::QueuedConnection);
        },
        [self](const QString&) {
            // No journal yet: an empty day.
            QMetaObject::invokeMethod(
                self,
                [self] {
                    // A failed read shows an empty day, and dayShown is emitted on both paths, so
                    // each refreshDay ends in one dayShown.
                    self->m_dayPane->showDay({});
                    emit self->dayShown();
                },
                Qt::QueuedConnection);
        });
}

qint64 HistoryWindow::exportCsv(const QString& file)
{
    // A separate reader runs on this thread, not the reader thread. It uses the model's filter,
    // which can differ from the controls while the delay timer runs.
    JournalReader reader(m_journalPath);
    return reader.exportCsv(m_model->filter(), file);
}

void HistoryWindow::chooseExportFile()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The suggested file sits in the documents folder, with a name stamped with the current time
    // to the minute.
    const QString suggested = folder + QStringLiteral("/gecmis-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmm"))
        + QStringLiteral(".csv");
    const QString file = QFileDialog::getSaveFileName(
        this, QStringLiteral("Dışa aktar (CSV)"), suggested, QStringLiteral("CSV (*.csv)"));
    // Cancelling the dialog gives an empty name, and nothing is written.
    if (file.isEmpty())
        return;
    try {
        BusyCursor busy;
        const qint64 count = exportCsv(file);
        m_status->setText(QStringLiteral("%1 olay %2 dosyasına yazıldı").arg(count).arg(file));
    } catch (const StationError& error) {
        QMessageBox::warning(this, windowTitle(), error.message());
    }
}

void HistoryWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // start returns at once when the counter already runs, so showing the window again does not
    // make a second thread.
    if (m_insideCounter)
        m_insideCounter->start();
    // Each show refreshes the day at once, then restarts the 30 s timer.
    refreshDay();
    m_dayTimer->start();
}

void HistoryWindow::hideEvent(QHideEvent* event)
{
    // Only the day timer stops while the window is hidden; a started inside counter keeps
    // counting.
    m_dayTimer->stop();
    QDialog::hideEvent(event);
}
