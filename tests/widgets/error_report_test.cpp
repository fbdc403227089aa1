/*
 * Checks that exceptions escaping Qt code each end in one error box. The cases are a guarded
 * signal handler, event dispatch and runGuarded with a non-std value. RecordingDialogs captures
 * the boxes, with the application title as caption. It also checks that QtDialogs shows a real
 * modal QMessageBox.
 */
#include "widgets/error_report.h"
#include "widgets/qt_dialogs.h"

#include "platform/dialogs.h"
#include "platform/io_error.h"
#include "support/recording_dialogs.h"
#include "text/cp949.h"
#include "widgets/gui_test_app.h"

#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <stdexcept>

using moxe::text::cp949;
namespace platform = moxe::platform;

namespace {

class ErrorReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        moxe::test::guiApp();
        platform::setApplicationTitle(title);
    }
    // The title is cleared so later tests do not inherit it.
    void TearDown() override { platform::setApplicationTitle(""); }
    const std::string title = cp949("설문결과 통계 조회 (연령)(MOXET250Q)");
};

// Throws from event handling whenever it receives a User event.
class ThrowingObject : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User)
            throw platform::IoError(2, "File not found");
        return QObject::event(e);
    }
};

TEST_F(ErrorReportTest, AnEscapingExceptionIsShownAndTheProgramGoesOn) {
    moxe::test::RecordingDialogs dialogs;

    // A handler wrapped for a signal connection.
    QPushButton button;
    int after = 0;
    // guarded catches the throw inside the slot, so the emission continues to the next connection.
    QObject::connect(&button, &QPushButton::clicked, moxe::widgets::guarded([] {
        throw std::runtime_error("Bitmap image is not valid");
    }));
    QObject::connect(&button, &QPushButton::clicked, [&] { ++after; });
    button.click();
    EXPECT_EQ(after, 1); // the other handlers of the click still ran

    // An exception escaping an event handler is caught at the dispatch.
    ThrowingObject object;
    QEvent event(QEvent::User);
    // After the exception is caught and shown, sendEvent reports the event as unhandled.
    EXPECT_FALSE(QCoreApplication::sendEvent(&object, &event));

    // Something that is no std::exception still gets a box.
    moxe::widgets::runGuarded([] { throw 42; });

    // The three boxes arrive in the order of the three failures.
    ASSERT_EQ(dialogs.boxes.size(), 3u);
    for (const auto& box : dialogs.boxes) {
        EXPECT_EQ(box.caption, title);
        EXPECT_EQ(box.icon, platform::MsgIcon::Error);
    }
    EXPECT_EQ(dialogs.boxes[0].text, "Bitmap image is not valid");
    EXPECT_EQ(dialogs.boxes[1].text, "File not found");
    // A thrown int has no message of its own, so only a non-empty text is required.
    EXPECT_FALSE(dialogs.boxes[2].text.empty());
}

TEST_F(ErrorReportTest, QtDialogsShowAModalBoxWithCaptionTextIconAndOneButton) {
    moxe::widgets::QtDialogs service;
    QString seenTitle, seenText;
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
    qsizetype buttons = 0;
    bool modal = false;
    // The zero timer fires inside the modal loop of messageBox. It records the box and clicks OK,
    // without which messageBox would not return.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seenTitle = box->windowTitle();
        seenText = box->text();
        seenIcon = box->icon();
        buttons = box->buttons().size();
        modal = box->isModal();
        box->button(QMessageBox::Ok)->click();
    });
    service.messageBox(cp949("서비스호출 오류"), cp949("해당 설문이 없습니다."),
                       platform::MsgIcon::Error);
    EXPECT_EQ(seenTitle, QString::fromUtf8("서비스호출 오류"));
    EXPECT_EQ(seenText, QString::fromUtf8("해당 설문이 없습니다."));
    // MsgIcon::Error maps to QMessageBox::Critical.
    EXPECT_EQ(seenIcon, QMessageBox::Critical);
    EXPECT_EQ(buttons, 1);
    EXPECT_TRUE(modal);
}

} // namespace
