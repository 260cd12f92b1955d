/*
 * Paints buttons, edit frames and group boxes itself and leaves the rest to the Fusion style it
 * wraps. For a button, the state flags in the option pick one of four colour sets, which
 * drawPrimitive() uses for gradient, border and focus frame. For a group box, drawComplexControl()
 * asks subControlRect() for the frame and caption rectangles, so painting and layout share one
 * geometry. Nothing is remembered between calls.
 */
#include "app/Office2003Style.h"

#include <QAbstractButton>
#include <QLinearGradient>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

namespace vindora::app {

namespace {

struct Colours {
    QColor top, bottom, border;
};

const Colours kNormal{QColor(227, 239, 255), QColor(135, 173, 228), QColor(0, 45, 150)};
const Colours kHot{QColor(255, 244, 204), QColor(255, 208, 145), QColor(0, 0, 128)};
const Colours kPressed{QColor(254, 145, 78), QColor(255, 211, 142), QColor(0, 0, 128)};
const Colours kDisabled{QColor(242, 242, 242), QColor(214, 214, 214), QColor(160, 160, 160)};

// The order of the tests is the priority: a disabled button never looks hot, and a pressed or
// checked one keeps the pressed colours under the mouse, when both flags are set.
const Colours& coloursFor(const QStyleOption& option) {
    if (!(option.state & QStyle::State_Enabled)) {
        return kDisabled;
    }
    if (option.state & (QStyle::State_Sunken | QStyle::State_On)) {
        return kPressed;
    }
    if (option.state & QStyle::State_MouseOver) {
        return kHot;
    }
    return kNormal;
}

} // namespace

// QProxyStyle takes ownership of the Fusion style, so it needs no deleting here.
Office2003Style::Office2003Style() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void Office2003Style::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    if (qobject_cast<QAbstractButton*>(widget)) {
        widget->setAttribute(Qt::WA_Hover); // the hot look needs hover events
    }
}

void Office2003Style::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                    QPainter* painter, const QWidget* widget) const {
    switch (element) {
    case PE_PanelButtonCommand:
    case PE_PanelButtonBevel: {
        const Colours& c = coloursFor(*option);
        // Half a pixel in on each side puts the one-pixel pen on pixel centres and keeps the
        // border inside the widget: for a width of 80 the outline runs from 0.5 to 79.5, which is
        // pixels 0 to 79.
        const QRectF r = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        QLinearGradient gradient(r.topLeft(), r.bottomLeft());
        gradient.setColorAt(0.0, c.top);
        gradient.setColorAt(1.0, c.bottom);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(QPen(c.border, 1));
        painter->setBrush(gradient);
        painter->drawRect(r);
        if ((option->state & QStyle::State_HasFocus) && (option->state & QStyle::State_Enabled)) {
            // The keyboard focus: a dotted frame inside the border.
            QPen dotted(c.border, 1, Qt::DotLine);
            painter->setPen(dotted);
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(QRectF(option->rect).adjusted(3.5, 3.5, -3.5, -3.5));
        }
        painter->restore();
        return;
    }
    case PE_FrameGroupBox:
    case PE_FrameLineEdit: {
        // The window's controls have their three-dimensional look off: one plain line.
        painter->save();
        painter->setPen(option->palette.color(QPalette::WindowText));
        painter->setBrush(Qt::NoBrush);
        // With a one-pixel pen, drawRect() on whole coordinates covers one pixel more than the
        // rectangle's width and height. Taking 1 off puts the sides of a frame 100 wide at x 0 and
        // 99.
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
        return;
    }
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void Office2003Style::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                         QPainter* painter, const QWidget* widget) const {
    // The cast gives null for an option of another type, and such a call goes to Fusion unchanged.
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control != CC_GroupBox || !box) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const QRect frame = subControlRect(CC_GroupBox, option, SC_GroupBoxFrame, widget);
    const QRect label = subControlRect(CC_GroupBox, option, SC_GroupBoxLabel, widget);
    painter->save();
    painter->setPen(option->palette.color(QPalette::WindowText));
    // The frame is drawn before the caption, because filling the caption's rectangle is what cuts
    // the gap in the top line.
    painter->drawRect(frame.adjusted(0, 0, -1, -1));
    if (!box->text.isEmpty()) {
        // The caption sits on the frame line, over the window's background.
        painter->fillRect(label, option->palette.color(QPalette::Window));
        painter->drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
                          box->text);
    }
    painter->restore();
}

QRect Office2003Style::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                      SubControl subControl, const QWidget* widget) const {
    if (control == CC_GroupBox) {
        if (const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option)) {
            const QFontMetrics fm = widget ? widget->fontMetrics() : option->fontMetrics;
            const QRect r = option->rect;
            switch (subControl) {
            case SC_GroupBoxFrame:
                // Half a text height down, the top line runs behind the middle of the caption: at
                // a height of 14 it lies 7 pixels below the top.
                return r.adjusted(0, fm.height() / 2, 0, 0);
            case SC_GroupBoxLabel:
                return QRect(r.left() + 8, r.top(), fm.horizontalAdvance(box->text) + 1,
                             fm.height());
            case SC_GroupBoxContents:
                // Contents start below the whole caption, not just below the frame line, and stay
                // one pixel inside the other three sides.
                return r.adjusted(1, fm.height(), -1, -1);
            default:
                break;
            }
        }
    }
    return QProxyStyle::subControlRect(control, option, subControl, widget);
}

} // namespace vindora::app
