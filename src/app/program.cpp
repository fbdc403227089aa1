#include "app/program.h"

#include "app/app_texts.h"
#include "app/startup.h"
#include "platform/dialogs.h"
#include "shared/dressing.h"
#include "widgets/error_report.h"
#include "widgets/qt_dialogs.h"
#include "widgets/skin_data.h"

#include <QEvent>
#include <QTimer>

namespace moxe::app {

namespace {

// Creates the picker once the main window's first paint pass is over.
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QWidget& window, std::function<void()> then)
        : QObject(&window), then_(std::move(then)) {
        window.installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && then_) {
            watched->removeEventFilter(this);
            // Runs after the rest of this paint pass, the children's paints included.
            QTimer::singleShot(0, parent(), std::exchange(then_, {}));
        }
        return false;
    }

private:
    std::function<void()> then_;
};

} // namespace

std::unique_ptr<Program> startProgram(widgets::Application& app) {
    setupKoreanDesktop(app);
    widgets::installQtDialogs();
    platform::setApplicationTitle(texts().applicationTitle);

    // The skin the main window switches on, in force before its controls exist.
    struct SkinFile : shared::SkinComponent {
        void setSkinFile(const std::string& windowsPath) override { path = windowsPath; }
        void setActive(bool) override {}
        std::string path;
    } skin;
    try {
        shared::ApplySkin(skin);
        widgets::SkinData::prepareSkin(skin.path);
    } catch (const std::exception&) {
        // The main window's creation meets the same failure and reports it.
    }

    auto program = std::make_unique<Program>();
    program->fm_MOXET250Q = std::make_unique<Tfm_MOXET250Q>();

    Program* p = program.get();
    auto createPicker = [p]() -> QWidget* {
        if (!p->fm_MOXET250Q_CHILD)
            widgets::runGuarded([p] {
                p->fm_MOXET250Q_CHILD = std::make_unique<picker::Tfm_MOXET250Q_CHILD>(
                    *p->fm_MOXET250Q->cmb_topic, *p->fm_MOXET250Q);
            });
        return p->fm_MOXET250Q_CHILD.get();
    };
    program->fm_MOXET250Q->setTopicPickerFactory(createPicker);
    new AfterFirstPaint(*program->fm_MOXET250Q, [createPicker] { createPicker(); });

    program->fm_MOXET250Q->show();
    return program;
}

} // namespace moxe::app
