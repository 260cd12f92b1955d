#pragma once

#include <QProxyStyle>

namespace vindora::app {

// The window's look: push buttons in the Office 2003 manner (a light blue vertical gradient in a
// thin dark-blue border that turns warm orange under the mouse and when pressed) and the flat,
// single-line frames of edit boxes that the window asks for. Everything else is Fusion's.
class Office2003Style : public QProxyStyle {
public:
    Office2003Style();

    void polish(QWidget* widget) override;
    using QProxyStyle::polish;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

} // namespace vindora::app
