#pragma once
// Checks a window against its layout table: each control by object name, in the component
// order, with its class, parent, geometry, caption and enabled state.
#include "widgets/panel.h"

#include <QAbstractButton>
#include <QLabel>
#include <QRect>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstddef>
#include <span>
#include <vector>

namespace moxe::test {

struct LayoutRow {
    const char* name;
    const char* kind; // class name
    const char* parent;
    QRect geometry;
    const char* caption; // UTF-8
    bool enabled;
};

inline QString captionOf(const QObject* o) {
    if (auto* p = qobject_cast<const widgets::Panel*>(o))
        return p->caption();
    if (auto* b = qobject_cast<const QAbstractButton*>(o))
        return b->text();
    if (auto* l = qobject_cast<const QLabel*>(o))
        return l->text();
    return {};
}

// Row i of `layout` must be component i of `components`; the caller checks the counts.
inline void expectLayout(const QWidget& window, const std::vector<QObject*>& components,
                         std::span<const LayoutRow> layout) {
    for (std::size_t i = 0; i < layout.size() && i < components.size(); ++i) {
        const LayoutRow& c = layout[i];
        SCOPED_TRACE(c.name);
        auto* control = window.findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(components[i], control) << "component order";
        EXPECT_STREQ(control->metaObject()->className(), c.kind);
        EXPECT_EQ(control->parentWidget()->objectName(), QString::fromLatin1(c.parent));
        EXPECT_EQ(control->geometry(), c.geometry);
        EXPECT_EQ(captionOf(control), QString::fromUtf8(c.caption));
        EXPECT_EQ(control->isEnabled(), c.enabled);
    }
}

} // namespace moxe::test
