// MOXET250Q, survey result statistics by age: the program entry.
#include "app/program.h"

#include "widgets/error_report.h"

int main(int argc, char** argv) {
    moxe::widgets::Application app(argc, argv);
    const auto program = moxe::app::startProgram(app);
    return app.exec();
}
