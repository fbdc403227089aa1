#pragma once
// Qt controls behind the shared library's toolkit-free interfaces: a QComboBox as a code
// combo box, and a window's controls as the component list that the window dressing visits.
#include "shared/code_table.h"
#include "shared/dressing.h"

#include <QImage>
#include <QPointer>

#include <memory>
#include <vector>

class QComboBox;
class QObject;

namespace moxe::widgets {

// A QComboBox filled from a code list. Clearing, adding and selecting raise none of the
// box's change signals, so a window's change handler never runs because of a load.
class ComboBoxAdapter : public shared::CodeComboBox {
public:
    explicit ComboBoxAdapter(QComboBox& box) : box_(box) {}
    void clear() override;
    void addItem(const std::string& cp949) override;
    void selectFirstSilently() override;
    int count() const override;

private:
    QComboBox& box_;
};

// Decodes a checked bitmap into an image. Raises shared::InvalidBitmapError when the bytes
// cannot be decoded after all.
QImage toImage(const shared::Bitmap& bitmap);

// The controls of a window in its component order, as the window dressing sees them: the name
// is the object name, a speed button is a SpeedButton.
class WidgetComponents : public shared::WindowComponents {
public:
    explicit WidgetComponents(const std::vector<QObject*>& components);
    ~WidgetComponents() override;
    int componentCount() const override;
    shared::WindowComponent& component(int index) override;

private:
    std::vector<std::unique_ptr<shared::WindowComponent>> items_;
};

} // namespace moxe::widgets
