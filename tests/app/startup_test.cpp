#include "app/startup.h"

#include "support/child_process.h"
#include "support/temp_root.h"
#include "text/cp949.h"
#include "widgets/gui_test_app.h"
#include "widgets/qt_dialogs.h"

#include <QAbstractButton>
#include <QFontInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>

namespace {

class StartupTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        translated = moxe::app::setupKoreanDesktop(moxe::test::guiApp());
    }
    static inline bool translated = false;
};

TEST_F(StartupTest, TheDesktopSpeaksKorean) {
    ASSERT_TRUE(translated);
    EXPECT_EQ(QLocale().language(), QLocale::Korean);
    EXPECT_EQ(QLocale().dayName(1), QString::fromUtf8("월요일"));

    QString okText;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(box->buttons().size(), 1);
        okText = box->buttons().front()->text();
        box->buttons().front()->click();
    });
    moxe::widgets::QtDialogs().messageBox("t", "x", moxe::platform::MsgIcon::None);
    EXPECT_EQ(okText.remove(QLatin1Char('&')), QString::fromUtf8("확인"));
}

TEST_F(StartupTest, LayoutFontsAreDrawnWithInstalledKoreanFonts) {
    QFont gulim(QString::fromLatin1(moxe::app::kWindowFont));
    gulim.setPixelSize(13);
    EXPECT_EQ(QFontInfo(gulim).family(), QStringLiteral("NanumGothic"));
    QFont gulimChe(QString::fromLatin1(moxe::app::kBannerFont));
    gulimChe.setPixelSize(16);
    EXPECT_EQ(QFontInfo(gulimChe).family(), QStringLiteral("NanumGothicCoding"));
}

TEST_F(StartupTest, TheProgramStartsAndRunsUntilStopped) {
    moxe::test::TempRoot root;
    moxe::test::ChildProcess program(MOXET250Q_EXE, {}, root.bin());
    // Still running after its start-up: it sits in its event loop with the window open.
    EXPECT_FALSE(program.wait(std::chrono::milliseconds(1500)).has_value());
    EXPECT_EQ(program.stop(SIGTERM), 128 + SIGTERM);
}

} // namespace
