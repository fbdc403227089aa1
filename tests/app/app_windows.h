#pragma once
// The two windows of the program as its start creates them (the main window first, then the
// hidden topic picker wired to it), with a dialog recorder in place, for the window tests that
// talk to a service host.
#include "app/app_texts.h"
#include "app/main_window.h"
#include "picker/picker_window.h"
#include "picker/topic_item.h"
#include "platform/dialogs.h"
#include "support/recording_dialogs.h"
#include "widgets/gui_test_app.h"
#include "widgets/speed_button.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace moxe::test {

class AppWindows {
public:
    AppWindows() {
        guiApp();
        QGuiApplication::setQuitOnLastWindowClosed(false);
        platform::setApplicationTitle(app::texts().applicationTitle);
        main = std::make_unique<app::Tfm_MOXET250Q>();
        child = std::make_unique<picker::Tfm_MOXET250Q_CHILD>(*main->cmb_topic, *main);
        main->setTopicPicker(child.get());
        main->show();
        if (!QTest::qWaitForWindowExposed(main.get()))
            ADD_FAILURE() << "the main window did not show";
    }
    ~AppWindows() {
        child.reset();
        main.reset();
    }

    // Puts a topic item for the survey into the topic box as the picker does, and selects it
    // as the main window's showing does, without loading the criteria.
    void chooseTopic(const std::string& topic, const std::string& workDate, int workSeq) {
        using picker::Tfm_MOXET250Q_CHILD;
        picker::setTopicItem(*main->cmb_topic,
                             Tfm_MOXET250Q_CHILD::PadRight(topic, ' ', 100) +
                                 Tfm_MOXET250Q_CHILD::PadRight(workDate, ' ', 10) +
                                 Tfm_MOXET250Q_CHILD::PadRight(std::to_string(workSeq), ' ', 3));
        main->cmb_topic->setCurrentIndex(0);
    }

    std::unique_ptr<app::Tfm_MOXET250Q> main;
    std::unique_ptr<picker::Tfm_MOXET250Q_CHILD> child;
};

} // namespace moxe::test
