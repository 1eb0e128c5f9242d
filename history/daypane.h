#pragma once

#include <insidecounter.h>
#include <journalreader.h>

#include <QWidget>

class QChart;
class QChartView;
class QLabel;

// "Günün özeti", the day at a glance: guests inside now per department, entries and exits per
// hour today, and today's refusals by reason, as three charts with a line of text each that
// says the main figure in words. It only shows what it is given. User-interface thread only.
class DayPane : public QWidget {
    Q_OBJECT

public:
    explicit DayPane(QWidget* parent = nullptr);

    void showInside(const InsideCounts& counts);
    void showInsideError(const QString& message);
    void showDay(const DayStats& stats);

    // The line under each chart, for a glance and for tests.
    QString insideSummary() const;
    QString hoursSummary() const;
    QString refusalsSummary() const;

private:
    QChartView* m_insideView;
    QChartView* m_hoursView;
    QChartView* m_refusalsView;
    QLabel* m_insideLabel;
    QLabel* m_hoursLabel;
    QLabel* m_refusalsLabel;
};
