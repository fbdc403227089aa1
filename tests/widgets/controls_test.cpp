/*
 * Tests the Qt widgets on the shared GUI application. It checks CP949 conversion at the widget
 * edge and SpeedButton glyph strips with a transparent key colour. It also checks StatusBar panel
 * geometry and texts, and loading a code table into a combo through ComboBoxAdapter. The remaining
 * tests cover name-matched glyphs from SetButtonGlyphs, the error for an undecodable bitmap, and
 * Panel and Banner captions and colours.
 */
#include "widgets/adapters.h"
#include "widgets/panel.h"
#include "widgets/qt_text.h"
#include "widgets/speed_button.h"
#include "widgets/status_bar.h"

#include "shared/code_table.h"
#include "shared/dressing.h"
#include "support/temp_root.h"
#include "text/cp949.h"
#include "widgets/gui_test_app.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QWidget>
#include <gtest/gtest.h>

#include <stdexcept>

using moxe::text::cp949;
namespace w = moxe::widgets;

namespace {

class ControlsTest : public ::testing::Test {
protected:
    // Widgets need the application object before they are built.
    void SetUp() override { moxe::test::guiApp(); }
};

TEST_F(ControlsTest, TextCrossesTheWidgetEdgeThroughCp949) {
    struct Case {
        std::string bytes;
        QString shown;
    };
    const Case cases[] = {
        {"", ""},
        {"abc 123", "abc 123"},
        {"\xB0\xA1\xB3\xAA", QString::fromUtf8("가나")},
        {"\xFF\xFF", QString(QChar(0xFFFD))}, // not CP949: shown as the replacement character
    };
    for (const Case& c : cases) {
        const QString q = w::toQ(c.bytes);
        // Invalid bytes cannot round-trip, so the test only checks for the replacement character.
        if (c.bytes == "\xFF\xFF") {
            EXPECT_TRUE(q.contains(QChar(0xFFFD)));
            continue;
        }
        EXPECT_EQ(q, c.shown);
        EXPECT_EQ(w::fromQ(q), c.bytes);
    }
    // An emoji has no CP949 form and comes back as "?".
    EXPECT_EQ(w::fromQ(QString::fromUtf8("\xF0\x9F\x98\x80")), "?"); // no CP949 for it
}

TEST_F(ControlsTest, SpeedButtonSplitsGlyphsAndMakesTheCornerColourTransparent) {
    w::SpeedButton button;
    // The 48-wide strip is cut into two 24-wide glyphs. The gray pixel at x=34 is x=10 of the
    // second glyph.
    QImage picture(48, 24, QImage::Format_RGB32); // two glyphs: normal, disabled
    picture.fill(QColor(255, 0, 255));
    picture.setPixelColor(10, 10, Qt::blue);
    picture.setPixelColor(34, 10, Qt::gray);
    button.setGlyph(picture);
    EXPECT_EQ(button.numGlyphs(), 2);
    EXPECT_EQ(button.iconSize(), QSize(24, 24));
    const QImage normal = button.icon().pixmap(24, 24).toImage();
    // The bottom-left pixel is magenta, the corner colour, and becomes fully transparent.
    EXPECT_EQ(normal.pixelColor(0, 23).alpha(), 0);
    EXPECT_EQ(normal.pixelColor(10, 10), QColor(Qt::blue));
    const QImage disabled = button.icon().pixmap(QSize(24, 24), QIcon::Disabled).toImage();
    // The disabled icon shows the second glyph.
    EXPECT_EQ(disabled.pixelColor(10, 10), QColor(Qt::gray));
    EXPECT_EQ(button.toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_TRUE(button.autoRaise());
}

TEST_F(ControlsTest, StatusBarPanelsHoldTheirTexts) {
    w::StatusBar bar;
    // The panels are 60+640+50 = 750 wide in a 777-wide bar. The last one is stretched to the
    // bar's right edge at 776, while panelWidth still reports its set 50. Each panel starts 3
    // pixels after the previous one ends.
    bar.resize(777, 30);
    bar.addPanel(60, Qt::AlignHCenter);
    bar.addPanel(640);
    bar.addPanel(50);
    // The text is stored as CP949 bytes and displayed decoded.
    bar.setPanelText(2, cp949("[7059]가나다"));
    EXPECT_EQ(bar.panelText(2), cp949("[7059]가나다"));
    EXPECT_EQ(bar.panelDisplayText(2), QString::fromUtf8("[7059]가나다"));
    EXPECT_EQ(bar.panelRect(1).width(), 640);
    EXPECT_EQ(bar.panelRect(2).left(), bar.panelRect(1).right() + 3);
    EXPECT_EQ(bar.panelRect(2).right(), 776); // the last panel reaches the bar's end
    EXPECT_EQ(bar.panelWidth(2), 50);
    // Only indices 0 to 2 exist, so 3 and -1 throw.
    EXPECT_THROW(bar.setPanelText(3, "x"), std::out_of_range);
    EXPECT_THROW(bar.panelText(-1), std::out_of_range);
}

TEST_F(ControlsTest, CodeTableFillsAComboWithoutChangeSignals) {
    moxe::test::TempRoot root(false);
    // Each record is a name padded with spaces, a two-character code, more padding, a Y flag and
    // CRLF.
    moxe::test::writeFile(root.path() / "data" / "Z076.dat",
                          cp949("서울") + std::string(36, ' ') + "01" + std::string(48, ' ') +
                              "Y\r\n" + cp949("부산") + std::string(36, ' ') + "02" +
                              std::string(48, ' ') + "Y\r\n");
    root.enterBin();
    QComboBox box;
    box.addItem("old");
    box.addItem("older");
    box.setCurrentIndex(1);
    // The spy is attached before the adapter, so any index change during the load would be
    // counted.
    QSignalSpy changed(&box, &QComboBox::currentIndexChanged);
    w::ComboBoxAdapter adapter(box);
    moxe::shared::TZ0xxArray list;
    // The "전체" entry comes first, followed by the two records, replacing the old items. That gives
    // 3 items, index 0, and 3 entries in the list.
    moxe::shared::LoadCodeCombo("Z076.dat", list, cp949("전체"), adapter);
    EXPECT_EQ(changed.count(), 0);
    ASSERT_EQ(box.count(), 3);
    EXPECT_EQ(box.currentIndex(), 0);
    EXPECT_EQ(box.itemText(0), QString::fromUtf8("전체"));
    EXPECT_EQ(box.itemText(2), QString::fromUtf8("부산"));
    EXPECT_EQ(list.size(), 3u);
}

TEST_F(ControlsTest, DressingReachesSpeedButtonsOnlyByName) {
    moxe::test::TempRoot root; // the installation's icon folder
    root.enterBin();
    QWidget window;
    auto* close = new w::SpeedButton(&window);
    close->setObjectName("btn_Close");
    auto* closer = new w::SpeedButton(&window);
    closer->setObjectName("btn_Closer");
    auto* add = new QPushButton(&window); // a button of another kind is left alone
    add->setObjectName("BTN_ADD");
    // The components are reported in the order given.
    w::WidgetComponents components({close, closer, add});
    ASSERT_EQ(components.componentCount(), 3);
    EXPECT_EQ(components.component(0).name(), "btn_Close");
    EXPECT_FALSE(components.component(2).isSpeedButton());
    EXPECT_THROW(components.component(3), std::out_of_range);
    // Matching is by exact object name, so "btn_Closer" gets nothing and "BTN_ADD" is no
    // SpeedButton.
    moxe::shared::SetButtonGlyphs(components);
    EXPECT_FALSE(close->icon().isNull());
    EXPECT_EQ(close->iconSize(), QSize(24, 24));
    EXPECT_TRUE(closer->icon().isNull());
    EXPECT_TRUE(add->icon().isNull());
}

TEST_F(ControlsTest, UndecodableBitmapIsReportedAsInvalid) {
    moxe::shared::Bitmap bitmap;
    // A BM signature with nothing after it cannot be decoded.
    bitmap.fileBytes = {'B', 'M', 0, 0};
    EXPECT_THROW(w::toImage(bitmap), moxe::shared::InvalidBitmapError);
}

TEST_F(ControlsTest, PanelsShowCentredCaptionsAndTheBannerIsNavy) {
    w::Panel panel;
    panel.setCaption(cp949("설 문 주 제"));
    EXPECT_EQ(panel.caption(), QString::fromUtf8("설 문 주 제"));
    EXPECT_EQ(panel.bevelOuter(), w::Panel::Bevel::Raised);
    w::Banner banner;
    banner.setCaption(cp949("설 문 결 과"));
    EXPECT_EQ(banner.text(), QString::fromUtf8("설 문 결 과"));
    EXPECT_EQ(banner.alignment(), Qt::AlignCenter);
    // Navy under white text, also under an application-wide skin.
    const QString before = qApp->styleSheet();
    qApp->setStyleSheet(QStringLiteral("QLabel { background-color: #eeeeee; color: black; }"));
    banner.resize(200, 23);
    const QImage image = banner.grab().toImage();
    qApp->setStyleSheet(before);
    // Pixel (2,2) near the corner is background, not text.
    EXPECT_EQ(image.pixelColor(2, 2), QColor(0, 0, 128));
    bool white = false;
    // Any pixel with lightness above 200 counts as the white caption text.
    for (int x = 0; x < image.width() && !white; ++x)
        for (int y = 0; y < image.height() && !white; ++y)
            white = image.pixelColor(x, y).lightness() > 200; // text ink
    EXPECT_TRUE(white);
}

} // namespace
