#pragma once

#include <stationview.h>

#include <QStringList>
#include <array>
#include <functional>
#include <vector>

// The window's side of the engine, recorded: panels, radio selections, both logs, and a hook
// that runs between two visits, where commands reach the engine (tests stop or reload there).
struct RecordingView : StationView {
    std::array<PanelState, PanelCount> states {};
    std::array<QString, PanelCount> captions;
    std::vector<std::pair<int, PanelState>> stateHistory; // (panel k, state), in order
    std::vector<int> radioSelections;
    QStringList log; // the reading log
    QStringList board; // the message board
    QStringList notices;
    int pendingEventRuns = 0;
    std::function<void()> onPendingEvents;

    RecordingView() { captions.fill(QStringLiteral("???")); }

    PanelState state(int k) const { return states.at(k - 1); }

    void setPanelState(int k, PanelState state) override
    {
        states.at(k - 1) = state;
        stateHistory.emplace_back(k, state);
    }
    void setPanelCaption(int k, const QString& caption) override { captions.at(k - 1) = caption; }
    void selectRadioItem(int i) override { radioSelections.push_back(i); }
    void appendLog(const QString& line) override { log << line; }
    int logLineCount() const override { return int(log.size()); }
    void clearLog() override { log.clear(); }
    void appendBoard(const QString& line) override { board << line; }
    void showNotice(const QString& text) override { notices << text; }
    void betweenVisits() override
    {
        ++pendingEventRuns;
        if (onPendingEvents)
            onPendingEvents();
    }
};
