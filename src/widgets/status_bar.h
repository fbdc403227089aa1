#pragma once
// A status bar of fixed-width panels, left to right, each with its own text and alignment.
// The last panel reaches to the right end of the bar, whatever its width.
#include <QWidget>

#include <string>
#include <string_view>
#include <vector>

namespace moxe::widgets {

class StatusBar : public QWidget {
    Q_OBJECT
public:
    explicit StatusBar(QWidget* parent = nullptr);

    // Appends a panel `width` pixels wide.
    void addPanel(int width, Qt::Alignment alignment = Qt::AlignLeft);
    int panelCount() const { return static_cast<int>(panels_.size()); }

    // Panel texts are CP949. An index outside the panels raises std::out_of_range.
    void setPanelText(int index, std::string_view cp949);
    std::string panelText(int index) const;
    QString panelDisplayText(int index) const;
    int panelWidth(int index) const;
    Qt::Alignment panelAlignment(int index) const;
    // The panel's rectangle inside the bar (the last one up to the bar's right end).
    QRect panelRect(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct PanelData {
        int width;
        Qt::Alignment alignment;
        std::string text;
        QString shown;
    };
    const PanelData& panel(int index) const;

    std::vector<PanelData> panels_;
};

} // namespace moxe::widgets
