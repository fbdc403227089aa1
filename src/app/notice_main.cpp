// moxe-notice CAPTION TEXT: a message box for the installation's launchers (the spreadsheet
// and the text viewer), which run on their own after the window started them: when they
// cannot open what they were given, the operator reads why on screen, not on a terminal
// nobody watches. Caption and text are UTF-8. Exit 0 once the box is closed, 2 on a usage
// error.
#include "app/startup.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: moxe-notice CAPTION TEXT\n", stderr);
        return 2;
    }
    QApplication app(argc, argv);
    moxe::app::setupKoreanDesktop(app);
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(argv[1]), QString::fromUtf8(argv[2]),
                    QMessageBox::Ok);
    // The way out it names (an install command) can be copied from it.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
    return 0;
}
