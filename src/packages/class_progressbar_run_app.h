#pragma once

#include <QSplashScreen>

#include <functional>
#include <optional>

class QProgressBar;
class QVBoxLayout;

// The start-up splash: a picture and a bar that names the stage of the start.
class ProgressBarStart : public QSplashScreen
{
    Q_OBJECT

public:
    // Seconds of the wall clock, and a blocking wait; replaceable for tests.
    using Clock = std::function<double()>;
    using Pause = std::function<void(double seconds)>;

    explicit ProgressBarStart(Clock clock = {}, Pause pause = {});

    void setTextValue(const QString &text, int value);

    QProgressBar *progress = nullptr;
    QVBoxLayout *vbox = nullptr;
    // The end of the previous update, or the moment before the splash showed.
    double timer = 0;

private:
    Clock m_clock;
    Pause m_pause;
    // TARVELIN_SPLASH_PAUSES=0 turns the pauses off, for tests and benchmarks.
    bool m_pauses = true;
    // The text of the previous update; none before the first.
    std::optional<QString> m_previous_text;
};
