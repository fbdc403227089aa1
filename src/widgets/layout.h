#pragma once
// Building a window from its layout description: every control gets its name as object name,
// its designed geometry and enabled state, and its place in the window's component order (the
// order in which the window dressing and the reset of the criteria visit the controls).
#include <QObject>
#include <QString>

#include <vector>

namespace moxe::widgets {

template <class T>
T* placeControl(std::vector<QObject*>& componentOrder, T* control, const char* name, int left,
                int top, int width, int height, bool enabled = true) {
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(left, top, width, height);
    control->setEnabled(enabled);
    componentOrder.push_back(control);
    return control;
}

} // namespace moxe::widgets
