// One start-up to measure: "app" starts the program exactly as moxet250q does (startProgram),
// "bare" shows an empty QWidget of the main window's client size, "label" the same with one
// line of Korean text (so that it pays the font system's one-time start, as any window with
// text does). When the first paint of
// the window is complete it notes the monotonic clock, lets the event loop run a little
// longer, and prints
//   first_paint_ns=<CLOCK_MONOTONIC nanoseconds> peak_rss_kb=<ru_maxrss>
// then quits. The parent compares the clock with its own reading before the spawn.
#include "app/program.h"
#include "widgets/error_report.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/resource.h>

namespace {

long long monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Notes the end of the first paint pass of any widget of the window.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType()) {
            seen_ = true;
            // Runs after the rest of this paint pass (the children's paints) is done.
            QTimer::singleShot(0, [this] { paintedNs_ = monotonicNs(); });
            QTimer::singleShot(300, [this] { report(); });
        }
        return false;
    }

private:
    void report() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("first_paint_ns=%lld peak_rss_kb=%ld\n", paintedNs_, usage.ru_maxrss);
        std::fflush(stdout);
        QCoreApplication::quit();
    }
    bool seen_ = false;
    long long paintedNs_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    const bool bare = argc > 1 && std::strcmp(argv[1], "bare") == 0;
    const bool label = argc > 1 && std::strcmp(argv[1], "label") == 0;
    FirstPaint probe;
    if (bare || label) {
        QApplication app(argc, argv);
        app.installEventFilter(&probe);
        QWidget window;
        window.resize(777, 627);
        if (label) {
            auto* text = new QLabel(QStringLiteral("설문결과 통계 조회 (연령)"), &window);
            text->setFont(QFont(QStringLiteral("NanumGothic")));
            text->setGeometry(0, 50, 777, 23);
        }
        window.show();
        return app.exec();
    }
    moxe::widgets::Application app(argc, argv);
    app.installEventFilter(&probe);
    const auto program = moxe::app::startProgram(app);
    return app.exec();
}
