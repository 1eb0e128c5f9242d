#pragma once

#include <journalfilter.h>

#include <QDialog>
#include <memory>

class DayPane;
class HistoryModel;
class InsideCounter;
class JournalReaderThread;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTimer;

// "Geçmiş", what happened at the gates: the journal's events newest first in a grid with
// filters (card number, reader, department, outcome, time range) and a CSV export of the
// filtered events, and "Günün özeti", the day at a glance (DayPane).
//
// Every query runs on the journal reader's thread and the count of guests inside on the
// counter's own thread, so opening or filtering never holds up this thread, and never the
// engine's. A filter change is applied a moment after the last keystroke. Not modal.
// User-interface thread only.
class HistoryWindow : public QDialog {
    Q_OBJECT

public:
    // `journalPath`: the journal file. `executablePath` places the settings file of the
    // facility database for the count of guests inside; empty: no count.
    HistoryWindow(
        const QString& journalPath, const QString& executablePath, QWidget* parent = nullptr);
    ~HistoryWindow() override;

    // The filter the controls describe.
    JournalFilter filterFromControls() const;
    // Applies the controls' filter at once (the grid reloads from its first page).
    void applyFilter();
    // Asks for today's figures again.
    void refreshDay();
    // Writes the events of the current filter to `file` as CSV; returns how many. Throws
    // StationError when the journal cannot be read or the file cannot be written.
    qint64 exportCsv(const QString& file);

    HistoryModel& model() { return *m_model; }
    DayPane& dayPane() { return *m_dayPane; }

signals:
    // Today's figures were shown (after refreshDay).
    void dayShown();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildEventsTab();
    void chooseExportFile();

    QString m_journalPath;
    QString m_executablePath;
    std::unique_ptr<JournalReaderThread> m_reader;
    std::unique_ptr<InsideCounter> m_insideCounter;

    HistoryModel* m_model;
    DayPane* m_dayPane;
    QTabWidget* m_tabs;
    QTableView* m_table;
    QLineEdit* m_cardEdit;
    QCheckBox* m_cardContains;
    QComboBox* m_readerBox;
    QLineEdit* m_departmentEdit;
    QComboBox* m_kindBox;
    QCheckBox* m_timeRange;
    QDateTimeEdit* m_fromEdit;
    QDateTimeEdit* m_toEdit;
    QPushButton* m_exportButton;
    QLabel* m_status;
    QTimer* m_filterDelay;
    QTimer* m_dayTimer;
};
