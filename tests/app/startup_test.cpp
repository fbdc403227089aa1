/*
 * Tests of the Korean desktop and the program's start-up, on one shared GUI application that the
 * suite translates once. The tests check what a user sees: locale names, the texts of message-box
 * buttons, the windows' icons and task-bar text, when the picker window gets created, which font
 * families the layout fonts resolve to, and that the built executable keeps running until it is
 * signalled. Each dialog test queues a zero-delay timer before the blocking call, and the modal
 * box's own event loop runs it, so the test can answer the box.
 */
#include "app/app_texts.h"
#include "app/main_window.h"
#include "app/program.h"
#include "app/startup.h"
#include "picker/picker_window.h"
#include "platform/dialogs.h"
#include "support/recording_dialogs.h"

#include "support/child_process.h"
#include "support/temp_root.h"
#include "text/cp949.h"
#include "widgets/gui_test_app.h"
#include "widgets/qt_dialogs.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFontInfo>
#include <QIcon>
#include <QImage>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>

namespace {

class StartupTest : public ::testing::Test {
protected:
    // Runs once before the suite's first test. The result is stored rather than asserted here, so
    // that every test that depends on the translation fails with its own ASSERT_TRUE.
    static void SetUpTestSuite() {
        translated = moxe::app::setupKoreanDesktop(moxe::test::guiApp());
    }
    // An inline static needs no definition outside the class. It stays false until SetUpTestSuite
    // assigns it.
    static inline bool translated = false;
};

TEST_F(StartupTest, TheDesktopSpeaksKorean) {
    ASSERT_TRUE(translated);
    EXPECT_EQ(QLocale().language(), QLocale::Korean);
    EXPECT_EQ(QLocale().dayName(1), QString::fromUtf8("월요일"));

    QString okText;
    // Fires inside the nested event loop that messageBox below starts. It reads the box's only
    // button and clicks it, so the blocking call returns; capturing okText by reference holds
    // because that call blocks until then.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(box->buttons().size(), 1);
        okText = box->buttons().front()->text();
        box->buttons().front()->click();
    });
    moxe::widgets::QtDialogs().messageBox("t", "x", moxe::platform::MsgIcon::None);
    // Qt marks a mnemonic with '&' in button texts, so it is removed before the text is compared
    // with the Korean OK text.
    EXPECT_EQ(okText.remove(QLatin1Char('&')), QString::fromUtf8("확인"));
}

TEST_F(StartupTest, TheErrorKindBoxSaysOkWhereOtherBoxesSayHwagin) {
    ASSERT_TRUE(translated);
    moxe::widgets::installQtDialogs();
    struct Seen {
        QString caption, button;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
    };
    // Seen is captured by reference, so error and report must outlive the queued timer; both are
    // locals of this test, which only returns after the boxes close.
    auto answer = [](Seen& seen) {
        QTimer::singleShot(0, [&seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            ASSERT_EQ(box->buttons().size(), 1);
            seen = {box->windowTitle(), box->buttons().front()->text().remove(QLatin1Char('&')),
                    box->icon()};
            box->buttons().front()->click();
        });
    };
    Seen error, report;
    answer(error);
    moxe::platform::showErrorDialog(moxe::text::cp949("화일을 찾을수가 없습니다."));
    // The error-kind box keeps the untranslated caption and button, with a critical icon; the
    // reportError box below keeps the translated button.
    EXPECT_EQ(error.caption, QStringLiteral("Error"));
    EXPECT_EQ(error.button, QStringLiteral("OK"));
    EXPECT_EQ(error.icon, QMessageBox::Critical);

    // The general error report keeps the translated button.
    answer(report);
    moxe::platform::reportError(std::string_view("x"));
    EXPECT_EQ(report.button, QString::fromUtf8("확인"));
    EXPECT_EQ(report.icon, QMessageBox::Critical);
    // Passes nullptr to setDialogs after the checks, so the Qt dialogs installed above are not
    // left in place for later tests.
    moxe::platform::setDialogs(nullptr);
}

TEST_F(StartupTest, BothWindowsCarryTheirIconsAndTheTaskBarTitle) {
    // Linked together as in the program: each library's resources are its own.
    moxe::test::TempRoot root;
    root.enterBin();
    moxe::test::RecordingDialogs dialogs;
    moxe::platform::setApplicationTitle(moxe::app::texts().applicationTitle);
    moxe::app::Tfm_MOXET250Q main;
    // The picker is built from the main window's topic combo box and the main window itself, as
    // the running program links them.
    moxe::picker::Tfm_MOXET250Q_CHILD picker(*main.cmb_topic, main);
    const std::filesystem::path src = MOXE_SOURCE_DIR;
    struct Case {
        QWidget* window;
        std::filesystem::path picture;
    } cases[] = {{&main, src / "src/app/resources/moxet250q.png"},
                 {&picker, src / "src/picker/resources/picker.png"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture.string());
        const QIcon icon = c.window->windowIcon();
        ASSERT_FALSE(icon.isNull());
        const QImage expected(QString::fromStdString(c.picture.string()));
        ASSERT_FALSE(expected.isNull());
        // The icon is rendered at the resource picture's own size, and both sides are converted to
        // one premultiplied format, so QImage equality compares pixels rather than formats.
        EXPECT_EQ(icon.pixmap(expected.size())
                      .toImage()
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  expected.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        EXPECT_EQ(c.window->windowIconText(),
                  QString::fromUtf8("설문결과 통계 조회 (연령)(MOXET250Q)"));
    }
    // The task-bar text is the application title set above, which must differ from the main
    // window's own caption.
    EXPECT_NE(main.windowTitle(), main.windowIconText());
}

TEST_F(StartupTest, ThePickerFollowsTheMainWindowsFirstPaint) {
    moxe::test::TempRoot root;
    root.enterBin();
    moxe::test::RecordingDialogs dialogs;
    {
        // Each block owns its program, so the first is destroyed before the second starts.
        auto program = moxe::app::startProgram(moxe::test::guiApp());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(program->fm_MOXET250Q.get()));
        // Created hidden once the main window has painted.
        EXPECT_TRUE(QTest::qWaitFor([&] { return program->fm_MOXET250Q_CHILD != nullptr; }));
        EXPECT_FALSE(program->fm_MOXET250Q_CHILD->isVisible());
        QTest::mouseClick(program->fm_MOXET250Q->btn_Search_Topic, Qt::LeftButton);
        EXPECT_TRUE(program->fm_MOXET250Q_CHILD->isVisible());
        // Opening the picker hides the main window.
        EXPECT_FALSE(program->fm_MOXET250Q->isVisible());
    }
    {
        // A click on the topic button before that creates it there and then.
        auto program = moxe::app::startProgram(moxe::test::guiApp());
        QTest::mouseClick(program->fm_MOXET250Q->btn_Search_Topic, Qt::LeftButton);
        ASSERT_NE(program->fm_MOXET250Q_CHILD, nullptr);
        EXPECT_TRUE(program->fm_MOXET250Q_CHILD->isVisible());
    }
    // Neither start may show a dialog.
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(StartupTest, LayoutFontsAreDrawnWithInstalledKoreanFonts) {
    QFont gulim(QString::fromLatin1(moxe::app::kWindowFont));
    gulim.setPixelSize(13);
    // QFontInfo reports the family actually matched after font substitution, so this checks which
    // installed font draws the layout font.
    EXPECT_EQ(QFontInfo(gulim).family(), QStringLiteral("NanumGothic"));
    QFont gulimChe(QString::fromLatin1(moxe::app::kBannerFont));
    gulimChe.setPixelSize(16);
    EXPECT_EQ(QFontInfo(gulimChe).family(), QStringLiteral("NanumGothicCoding"));
}

TEST_F(StartupTest, TheProgramStartsAndRunsUntilStopped) {
    moxe::test::TempRoot root;
    // Started in the root's bin with no arguments, as an installed program is.
    moxe::test::ChildProcess program(MOXET250Q_EXE, {}, root.bin());
    // Still running after its start-up: it sits in its event loop with the window open.
    EXPECT_FALSE(program.wait(std::chrono::milliseconds(1500)).has_value());
    // The expected status is 128 plus the signal number, the shell convention for a process ended
    // by that signal.
    EXPECT_EQ(program.stop(SIGTERM), 128 + SIGTERM);
}

} // namespace
