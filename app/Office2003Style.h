#pragma once

#include <QProxyStyle>

namespace vindora::app {

// The window's look: push buttons in the Office 2003 manner (a light blue vertical gradient in a
// thin dark-blue border that turns warm orange under the mouse and when pressed), and the flat,
// single-line frames of the window with its three-dimensional look off: edit boxes, and group
// boxes with the caption on the frame line, 8 pixels in. Everything else is Fusion's.
class Office2003Style : public QProxyStyle {
public:
    Office2003Style();

    void polish(QWidget* widget) override;
    using QProxyStyle::polish;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                         SubControl subControl, const QWidget* widget = nullptr) const override;
};

} // namespace vindora::app
