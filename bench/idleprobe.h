#pragma once

// Shared by the two start-up probes: once the window has been painted and the event loop
// is about to wait for input, print the monotonic clock (nanoseconds) and the window's
// size on standard output, and leave the event loop.

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <cstdio>
#include <ctime>

class IdleProbe final : public QObject {
public:
    explicit IdleProbe(QWidget* window) : window_(window) {
        window_->installEventFilter(this);
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                &IdleProbe::AboutToBlock);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (object == window_ && event->type() == QEvent::Paint) painted_ = true;
        return false;
    }

private:
    void AboutToBlock() {
        if (!painted_ || done_) return;
        done_ = true;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("%lld %d %d\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                    window_->width(), window_->height());
        std::fflush(stdout);
        QCoreApplication::quit();
    }

    QWidget* window_;
    bool painted_ = false;
    bool done_ = false;
};
