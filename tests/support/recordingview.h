#pragma once

#include <stationview.h>

#include <QStringList>
#include <array>
#include <functional>
#include <vector>

// The window's side of the engine, recorded: panels, radio selections, both logs, and a hook
// that runs where the window would let pending events run (tests stop or reload there).
struct RecordingView : StationView {
    std::array<QColor, 12> colors {};
    std::array<QString, 12> captions;
    std::vector<std::pair<int, QColor>> colorHistory; // (panel k, colour), in order
    std::vector<int> radioSelections;
    QStringList log; // Memo1
    QStringList board; // Memo2
    int pendingEventRuns = 0;
    std::function<void()> onPendingEvents;

    RecordingView() { captions.fill(QStringLiteral("???")); }

    QColor color(int k) const { return colors.at(k - 1); }

    void setPanelColor(int k, const QColor& color) override
    {
        colors.at(k - 1) = color;
        colorHistory.emplace_back(k, color);
    }
    void setPanelCaption(int k, const QString& caption) override { captions.at(k - 1) = caption; }
    void selectRadioItem(int i) override { radioSelections.push_back(i); }
    void appendLog(const QString& line) override { log << line; }
    int logLineCount() const override { return int(log.size()); }
    void clearLog() override { log.clear(); }
    void appendBoard(const QString& line) override { board << line; }
    void processPendingEvents() override
    {
        ++pendingEventRuns;
        if (onPendingEvents)
            onPendingEvents();
    }
};
