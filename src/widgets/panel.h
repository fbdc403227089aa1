#pragma once
// Panels of the window layouts: a plain panel with bevels and an optional centred caption
// (the command bar, the caption panels beside the criteria), and the navy program-name banner.
#include <QFrame>
#include <QLabel>

#include <string_view>

namespace moxe::widgets {

class Panel : public QFrame {
    Q_OBJECT
public:
    enum class Bevel { None, Raised, Lowered };

    // A raised outer bevel, no inner bevel, no caption, filled with the window colour.
    explicit Panel(QWidget* parent = nullptr);

    void setBevelOuter(Bevel bevel);
    void setBevelInner(Bevel bevel);
    Bevel bevelOuter() const { return outer_; }
    Bevel bevelInner() const { return inner_; }

    // The caption, centred both ways inside the bevels (CP949 in, QString out).
    void setCaption(std::string_view cp949);
    const QString& caption() const { return caption_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Bevel outer_ = Bevel::Raised;
    Bevel inner_ = Bevel::None;
    QString caption_;
};

// The program-name banner: white bold text centred both ways on navy.
class Banner : public QLabel {
    Q_OBJECT
public:
    explicit Banner(QWidget* parent = nullptr);
    void setCaption(std::string_view cp949);
};

} // namespace moxe::widgets
