#pragma once

#include "stationview.h"

#include <QElapsedTimer>
#include <QObject>
#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

// The window as the engine's thread sees it. The engine calls it like any StationView; what it
// is told is gathered here and handed to the window on the window's thread, in one piece, after
// the engine publishes (between two visits, at the end of a command), at most once a frame (25
// a second: the panels change at every visit, far faster than anyone can see). The reading
// log, the message board, the captions and the notices keep their order; of the panel states
// and the radio item only the latest counts, as only the latest can be seen. The engine never
// waits for the window: it takes a lock for the time of a copy, and at most one hand-over is
// on its way to the window at a time.
//
// Lives on the window's thread (so a hand-over still on its way when it is destroyed is
// dropped with it); the StationView calls and publish() come from the engine's thread.
class ViewRelay : public QObject, public StationView {
    Q_OBJECT

public:
    explicit ViewRelay(StationView& window);

    void setPanelState(int k, PanelState state) override;
    void setPanelCaption(int k, const QString& caption) override;
    void selectRadioItem(int i) override;
    void appendLog(const QString& line) override;
    // The lines the engine wrote to the reading log since it last cleared it.
    int logLineCount() const override { return m_logLines; }
    void clearLog() override;
    void appendBoard(const QString& line) override;
    void showNotice(const QString& text) override;
    // Publishes what the visit changed, then runs the engine's own work between two visits
    // (the operator's commands).
    void betweenVisits() override;
    void setBetweenVisits(std::function<void()> work) { m_betweenVisits = std::move(work); }

    // Hands what was gathered to the window, with whether the scanning loop runs, unless a
    // hand-over is already on its way (it will take this too).
    void publish(bool loopRunning);

    // Window thread: the scanning loop runs, as the window was last told.
    bool loopRunningShown() const { return m_loopRunningShown; }
    // Window thread: applies what was published and not yet applied.
    void deliver();

    static constexpr int FrameMs = 40;

private:
    // Window thread: delivers now, or when a frame has passed since the last delivery.
    void deliverInFrame();

    struct TextChange {
        enum Kind { Log, ClearLog, Board, Notice, Caption } kind;
        int k = 0;
        QString text;
    };
    struct Pending {
        std::vector<TextChange> texts;
        std::array<std::optional<PanelState>, PanelCount> states {};
        std::optional<int> radioItem;
        std::optional<bool> loopRunning;
    };

    void addText(TextChange change);

    StationView& m_window;
    std::function<void()> m_betweenVisits;
    int m_logLines = 0; // engine thread

    std::mutex m_mutex;
    Pending m_pending;
    bool m_deliveryPosted = false;
    bool m_loopRunningShown = false; // window thread
    QElapsedTimer m_sinceDelivery; // window thread
};
