// The skin engine of the windows with the installation's skin.
#include "shared/dressing.h"
#include "support/temp_root.h"
#include "widgets/skin_data.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolButton>

using namespace moxe;

namespace {

// QApplication keeps references to argc and argv for its lifetime, so they live at namespace
// scope.
int g_argc = 1;
char g_arg0[] = "skin_data_test";
char* g_argv[] = {g_arg0, nullptr};

QStringList g_warnings;
// Collects warnings, criticals and fatals and drops debug and info, so only Qt's complaints count.
void recordWarning(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_warnings << msg;
}

class SkinDataTest : public ::testing::Test {
protected:
    // Each test starts from a known style sheet, so it can tell whether a skin replaced it and
    // whether switching off restored it.
    void SetUp() override {
        root_.enterBin();
        qApp->setStyleSheet("QWidget { }");
    }
    // Qt allows one QApplication per process, so the whole suite shares one.
    static void SetUpTestSuite() { app_ = new QApplication(g_argc, g_argv); }
    static void TearDownTestSuite() {
        delete app_;
        app_ = nullptr;
    }
    test::TempRoot root_;
    static QApplication* app_;
};
QApplication* SkinDataTest::app_ = nullptr;

} // namespace

TEST_F(SkinDataTest, AnExistingFileIsAppliedAndRestoredWhenSwitchedOff) {
    test::writeFile(root_.path() / "Skin" / "test.qss", "QToolButton { color: #123456; }");
    widgets::SkinData skin;
    skin.setSkinFile("..\\Skin\\test.qss");
    EXPECT_EQ(qApp->styleSheet(), "QWidget { }"); // nothing before it is switched on
    skin.setActive(true);
    EXPECT_TRUE(skin.applied());
    EXPECT_EQ(qApp->styleSheet(), "QToolButton { color: #123456; }");
    skin.setActive(false);
    EXPECT_FALSE(skin.applied());
    // Switching off restores the sheet that was in effect before, not an empty one.
    EXPECT_EQ(qApp->styleSheet(), "QWidget { }");
}

TEST_F(SkinDataTest, APathWithoutAFileChangesNothing) {
    // A bare folder, a missing file, a folder without a trailing separator and an empty string:
    // none of them names a readable file.
    for (const char* path : {"..\\Skin\\", "..\\Skin\\none.qss", "..\\Skin", ""}) {
        SCOPED_TRACE(path);
        widgets::SkinData skin;
        skin.setSkinFile(path);
        skin.setActive(true);
        // active() reports the request even when applied() shows that nothing could be loaded.
        EXPECT_TRUE(skin.active());
        EXPECT_FALSE(skin.applied());
        EXPECT_EQ(qApp->styleSheet(), "QWidget { }");
    }
}

TEST_F(SkinDataTest, TheInstalledSkinParsesAndLeavesTheBannerNavy) {
    widgets::SkinData skin;
    shared::ApplySkin(skin);
    ASSERT_TRUE(skin.applied());
    EXPECT_EQ(qApp->styleSheet().toStdString(),
              test::readFile(root_.path() / "Skin" / "MoxeBlue.qss"));

    // Qt reports a style sheet it cannot parse when a widget is polished with it.
    g_warnings.clear();
    // The handler is installed before any widget is created and polished, and the previous one is
    // restored after the grab.
    auto previous = qInstallMessageHandler(recordWarning);
    QWidget window;
    window.resize(400, 200);
    auto* button = new QToolButton(&window);
    button->setGeometry(0, 0, 84, 41);
    auto* grid = new QTableWidget(2, 2, &window);
    grid->setGeometry(0, 50, 200, 100);
    auto* status = new QStatusBar(&window);
    status->setGeometry(0, 160, 400, 20);
    // The banner as the windows paint it: navy behind white bold text.
    auto* banner = new QLabel("banner", &window);
    banner->setGeometry(200, 0, 200, 40);
    banner->setAutoFillBackground(true);
    QPalette pal = banner->palette();
    pal.setColor(QPalette::Window, QColor(0, 0, 128));
    pal.setColor(QPalette::WindowText, Qt::white);
    banner->setPalette(pal);
    QFont bold = banner->font();
    bold.setBold(true);
    banner->setFont(bold);
    window.show();
    // processEvents lets show and polish run, so parse warnings arrive before the handler is
    // removed.
    QApplication::processEvents();
    QImage picture = banner->grab().toImage();
    qInstallMessageHandler(previous);

    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join("\n").toStdString();
    EXPECT_EQ(button->size(), QSize(84, 41));
    // A pixel inside the banner must keep the navy of its palette, so the skin must not repaint
    // the label's background.
    EXPECT_EQ(picture.pixelColor(2, 2), QColor(0, 0, 128));
    EXPECT_TRUE(banner->font().bold());
}
