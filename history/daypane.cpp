/*
 * DayPane shows three bar charts, each above a bold summary label: how many are inside per
 * department, today's entries and exits per hour, and today's refusals by reason. The constructor
 * builds the views and the grid, then calls showInside and showDay with empty data, so the pane
 * starts with empty charts and their "none" summaries. Each show call builds new bar sets and
 * passes them to showBars, which first removes the chart's old series and axes. The summary
 * getters return the labels' texts.
 */
#include "daypane.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGridLayout>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QVBoxLayout>
#include <QValueAxis>

namespace {

QChartView* makeView(const QString& title, const QString& objectName)
{
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setMargins(QMargins(4, 4, 4, 4));
    auto* view = new QChartView(chart);
    view->setObjectName(objectName);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(320, 220);
    return view;
}

// Replaces the chart's series and axes with one bar series over `categories`.
void showBars(QChart* chart, QAbstractBarSeries* series, const QStringList& categories, int top)
{
    // removeAllSeries deletes the series it removes, so each call replaces the previous data.
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes())
        chart->removeAxis(axis);
    chart->addSeries(series);
    auto* categoryAxis = new QBarCategoryAxis;
    categoryAxis->append(categories);
    auto* valueAxis = new QValueAxis;
    // The axis goes from 0 to 15% above the highest bar, with at least 1 so an all-zero chart
    // still has a range; a top of 20 gives 23 before applyNiceNumbers rounds it.
    valueAxis->setRange(0, std::max(1, top) * 1.15);
    valueAxis->setLabelFormat(QStringLiteral("%d"));
    valueAxis->applyNiceNumbers();
    // A horizontal series swaps the axes, putting the categories on the left and the values along
    // the bottom.
    const bool horizontal = series->type() == QAbstractSeries::SeriesTypeHorizontalBar;
    chart->addAxis(categoryAxis, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    chart->addAxis(valueAxis, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    series->attachAxis(categoryAxis);
    series->attachAxis(valueAxis);
}

QLabel* makeSummary(const QString& objectName)
{
    auto* label = new QLabel;
    label->setObjectName(objectName);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

}

DayPane::DayPane(QWidget* parent)
    : QWidget(parent)
    , m_insideView(makeView(
          QStringLiteral("Şu an içeride (departmana göre)"), QStringLiteral("chartInside")))
    , m_hoursView(
          makeView(QStringLiteral("Bugün saat saat giriş ve çıkış"), QStringLiteral("chartHours")))
    , m_refusalsView(
          makeView(QStringLiteral("Bugünkü redler (nedene göre)"), QStringLiteral("chartRefusals")))
    , m_insideLabel(makeSummary(QStringLiteral("lblInside")))
    , m_hoursLabel(makeSummary(QStringLiteral("lblHours")))
    , m_refusalsLabel(makeSummary(QStringLiteral("lblRefusals")))
{
    auto* layout = new QGridLayout(this);
    const auto column = [](QChartView* view, QLabel* label) {
        auto* box = new QWidget;
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        boxLayout->addWidget(view, 1);
        boxLayout->addWidget(label);
        return box;
    };
    layout->addWidget(column(m_insideView, m_insideLabel), 0, 0);
    layout->addWidget(column(m_refusalsView, m_refusalsLabel), 0, 1);
    layout->addWidget(column(m_hoursView, m_hoursLabel), 1, 0, 1, 2);
    layout->setRowStretch(0, 1);
    layout->setRowStretch(1, 1);
    m_insideView->chart()->legend()->hide();
    m_refusalsView->chart()->legend()->hide();
    showInside({});
    showDay({});
}

void DayPane::showInside(const InsideCounts& counts)
{
    auto* set = new QBarSet(QStringLiteral("İçeride"));
    set->setColor(QColor(30, 110, 190));
    set->setLabelColor(Qt::black);
    QStringList departments;
    int total = 0;
    int top = 0;
    for (const DepartmentCount& count : counts) {
        // An empty department shows as "?" in the chart, but the summary below writes it as it is.
        departments << (count.department.isEmpty() ? QStringLiteral("?") : count.department);
        *set << count.inside;
        total += count.inside;
        top = std::max(top, count.inside);
    }
    auto* series = new QBarSeries;
    series->append(set);
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    showBars(m_insideView->chart(), series, departments, top);

    QStringList parts;
    for (const DepartmentCount& count : counts)
        parts << QStringLiteral("Dep. %1: %2").arg(count.department).arg(count.inside);
    // The summary depends on the list being empty, not on the total, so departments that all count
    // zero still give a total of 0.
    m_insideLabel->setText(counts.isEmpty()
            ? QStringLiteral("Şu an içeride kimse yok.")
            : QStringLiteral("İçeride toplam %1 misafir — %2").arg(total).arg(parts.join(u", ")));
}

void DayPane::showInsideError(const QString& message)
{
    m_insideLabel->setText(QStringLiteral("İçerideki sayısı alınamadı: %1").arg(message));
}

void DayPane::showDay(const DayStats& stats)
{
    auto* entries = new QBarSet(QStringLiteral("Giriş"));
    auto* exits = new QBarSet(QStringLiteral("Çıkış"));
    entries->setColor(QColor(46, 160, 67));
    exits->setColor(QColor(230, 140, 20));
    QStringList hours;
    int top = 0;
    int busiest = 0;
    int totalIn = 0;
    int totalOut = 0;
    for (int hour = 0; hour < 24; ++hour) {
        // Hours are labelled with two digits, 00 to 23.
        hours << QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0'));
        *entries << stats.entries[hour];
        *exits << stats.exits[hour];
        top = std::max({ top, stats.entries[hour], stats.exits[hour] });
        // The strict comparison keeps the earlier hour on a tie: 5 entries at both 8 and 9 gives
        // 08:00–09:00.
        if (stats.entries[hour] > stats.entries[busiest])
            busiest = hour;
        totalIn += stats.entries[hour];
        totalOut += stats.exits[hour];
    }
    auto* hourSeries = new QBarSeries;
    hourSeries->append(entries);
    hourSeries->append(exits);
    showBars(m_hoursView->chart(), hourSeries, hours, top);
    // With no entries, busiest stays 0 and the second text, which would name it, is not used.
    m_hoursLabel->setText(totalIn == 0
            ? QStringLiteral("Bugün henüz giriş yok; %1 çıkış.").arg(totalOut)
            : QStringLiteral("Bugün %1 giriş, %2 çıkış. En yoğun saat %3:00–%4:00 (%5 giriş).")
                  .arg(totalIn)
                  .arg(totalOut)
                  .arg(busiest, 2, 10, QLatin1Char('0'))
                  .arg(busiest + 1, 2, 10, QLatin1Char('0'))
                  .arg(stats.entries[busiest]));

    // The most frequent reasons, the largest at the top.
    constexpr int ReasonLimit = 6;
    auto* refusals = new QBarSet(QStringLiteral("Red"));
    refusals->setColor(QColor(200, 40, 40));
    QStringList reasons;
    int topRefusals = 0;
    int totalRefusals = 0;
    // At most six reasons are shown.
    const qsizetype shown = std::min<qsizetype>(stats.refusals.size(), ReasonLimit);
    // The reasons are appended from the last shown one to the first, because a horizontal bar
    // chart draws its first category at the bottom, so the first refusal in the list ends at the
    // top.
    for (qsizetype i = shown - 1; i >= 0; --i) {
        const DayStats::Refusal& refusal = stats.refusals[i];
        QString reason = refusal.message.simplified();
        // A reason longer than 28 characters is cut to 27 characters plus an ellipsis, which is 28
        // in all.
        if (reason.size() > 28)
            reason = reason.left(27) + u'…';
        // A positive statement number is put in front of the reason.
        reasons << (refusal.statement > 0
                ? QStringLiteral("%1: %2").arg(refusal.statement).arg(reason)
                : reason);
        *refusals << refusal.count;
        topRefusals = std::max(topRefusals, refusal.count);
    }
    // The total counts every refusal, including those beyond the six shown.
    for (const DayStats::Refusal& refusal : stats.refusals)
        totalRefusals += refusal.count;
    auto* refusalSeries = new QHorizontalBarSeries;
    refusalSeries->append(refusals);
    refusalSeries->setLabelsVisible(true);
    showBars(m_refusalsView->chart(), refusalSeries, reasons, topRefusals);
    // The summary names the first refusal in full, without the chart's shortening.
    m_refusalsLabel->setText(stats.refusals.isEmpty()
            ? QStringLiteral("Bugün red yok.")
            : QStringLiteral("Bugün %1 red; en sık: %2 (%3 kez).")
                  .arg(totalRefusals)
                  .arg(stats.refusals.first().message.simplified())
                  .arg(stats.refusals.first().count));
}

// The summary getters return whatever the labels show, including the error text from
// showInsideError.
QString DayPane::insideSummary() const { return m_insideLabel->text(); }
QString DayPane::hoursSummary() const { return m_hoursLabel->text(); }
QString DayPane::refusalsSummary() const { return m_refusalsLabel->text(); }
