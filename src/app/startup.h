#pragma once
// What the desktop needs before the first window: the Korean locale, Qt's Korean translation
// (message boxes say 확인, the calendar shows Korean names) and the Korean fonts the layouts
// name, mapped to installed ones.
class QApplication;

namespace moxe::app {

// The layouts' font families and what they are drawn with.
inline constexpr const char* kWindowFont = "Gulim";    // 굴림
inline constexpr const char* kBannerFont = "GulimChe"; // 굴림체

// Sets QLocale's default to Korean (South Korea), installs Qt's Korean translation from
// Qt's translations folder when it is there, and maps Gulim/굴림 to NanumGothic and
// GulimChe/굴림체 to NanumGothicCoding. Returns whether the translation was installed; without
// it everything works, in Qt's English button texts.
bool setupKoreanDesktop(QApplication& app);

} // namespace moxe::app
