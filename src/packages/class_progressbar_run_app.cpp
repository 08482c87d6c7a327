// The start-up splash with its progress bar.

#include "class_progressbar_run_app.h"

#include "core/paths.h"
#include "core/splash.h"
#include "picture_files.h"

#include <QDir>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QVBoxLayout>

#include <chrono>
#include <thread>

// Shows a splash with a randomly picked picture and a progress bar, and drives both without an
// event loop. The constructor starts the timer and shows the window; each setTextValue() then
// paints the new stage, blocks for as long as core::splash_pause() asks, and restarts the timer.
// Reaching the maximum closes the splash.
ProgressBarStart::ProgressBarStart(Clock clock, Pause pause)
    : m_clock(clock ? std::move(clock) : Clock([] {
        using namespace std::chrono;
        return duration<double>(system_clock::now().time_since_epoch()).count();
    }))
    , m_pause(pause ? std::move(pause) : Pause([](double seconds) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }))
    , m_pauses(qEnvironmentVariable("TARVELIN_SPLASH_PAUSES") != QLatin1String("0"))
{
    setWindowTitle(QStringLiteral("Тарвелин -- запуск программы..."));
    setWindowIcon(icon_from_file(core::logo_icon_file));

    const QStringList pictures =
        QDir(core::splash_picture_folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    if (!pictures.isEmpty()) {
        // bounded(n) gives 0 to n - 1, so three pictures yield 0, 1 or 2; the list must not be
        // empty here.
        const QString chosen = pictures.at(QRandomGenerator::global()->bounded(int(pictures.size())));
        const QPixmap picture = pixmap_from_file(core::splash_picture_folder + chosen);
        if (!picture.isNull()) {
            setPixmap(picture);
        }
    }

    progress = new QProgressBar(this);
    progress->setRange(0, 100);
    vbox = new QVBoxLayout;
    vbox->addWidget(progress, 0, Qt::AlignBottom);
    setLayout(vbox);

    timer = m_clock();
    show();
    if (m_pauses) {
        m_pause(1.0);
    }
}

void ProgressBarStart::setTextValue(const QString &text, int value)
{
    // Before the first update the optional is empty and equals no text, not even an empty one.
    const bool repeat = m_previous_text == text;
    m_previous_text = text;
    // The bar replaces %p itself: "Text" at 40 reads "Text 40%".
    progress->setFormat(text + QStringLiteral(" %p%"));
    progress->setValue(value);
    progress->setAccessibleName(progress->text());
    // No event loop runs while the window is built: paint now or never.
    progress->repaint();
    if (m_pauses) {
        if (const double wait = core::splash_pause(m_clock() - timer, repeat); wait > 0) {
            m_pause(wait);
        }
    }
    // Taken after the pause, so the wait does not count as time spent on the next stage.
    timer = m_clock();
    if (value == progress->maximum()) {
        close();
    }
}
