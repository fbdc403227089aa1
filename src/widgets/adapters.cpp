/*
 * Puts Qt controls behind the shared, toolkit-free interfaces. ComboBoxAdapter blocks the box's
 * signals around each change. WidgetComponents wraps each QObject in a WidgetComponent that holds
 * it through a QPointer, so a destroyed control reads as an empty name and not a speed button.
 * toImage decodes BMP file bytes or throws.
 */
#include "widgets/adapters.h"

#include "widgets/qt_text.h"
#include "widgets/speed_button.h"

#include <QComboBox>
#include <QSignalBlocker>

#include <stdexcept>

namespace moxe::widgets {

void ComboBoxAdapter::clear() {
    // The blocker restores the box's earlier signal state when it goes out of scope, so a blocking
    // caller is not unblocked.
    const QSignalBlocker block(&box_);
    box_.clear();
}

void ComboBoxAdapter::addItem(const std::string& cp949) {
    const QSignalBlocker block(&box_);
    box_.addItem(toQ(cp949));
}

void ComboBoxAdapter::selectFirstSilently() {
    const QSignalBlocker block(&box_);
    // On an empty box nothing is selected, and nothing happens.
    if (box_.count() > 0)
        box_.setCurrentIndex(0);
}

int ComboBoxAdapter::count() const {
    return box_.count();
}

QImage toImage(const shared::Bitmap& bitmap) {
    QImage image;
    // The format is forced to "BMP"; bytes that do not decode become shared::InvalidBitmapError.
    if (!image.loadFromData(bitmap.fileBytes.data(), static_cast<int>(bitmap.fileBytes.size()),
                            "BMP"))
        throw shared::InvalidBitmapError();
    return image;
}

namespace {

class WidgetComponent : public shared::WindowComponent {
public:
    explicit WidgetComponent(QObject* object) : object_(object) {}
    // The QPointer becomes null once the object is destroyed, so the name becomes "".
    std::string name() const override { return object_ ? fromQ(object_->objectName()) : ""; }
    bool isSpeedButton() const override { return qobject_cast<SpeedButton*>(object_) != nullptr; }
    void setGlyph(const shared::Bitmap& bitmap) override {
        auto* button = qobject_cast<SpeedButton*>(object_);
        if (!button)
            return;
        button->setGlyph(toImage(bitmap));
    }

private:
    QPointer<QObject> object_;
};

} // namespace

WidgetComponents::WidgetComponents(const std::vector<QObject*>& components) {
    items_.reserve(components.size());
    for (QObject* object : components)
        items_.push_back(std::make_unique<WidgetComponent>(object));
}

WidgetComponents::~WidgetComponents() = default;

int WidgetComponents::componentCount() const {
    return static_cast<int>(items_.size());
}

shared::WindowComponent& WidgetComponents::component(int index) {
    // A negative index or one at or past the count throws out_of_range, which carries the index.
    if (index < 0 || index >= componentCount())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return *items_[static_cast<size_t>(index)];
}

} // namespace moxe::widgets
