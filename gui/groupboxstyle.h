#pragma once

// Group boxes as the forms were designed, the classic Windows group box: an etched frame
// whose top line runs through the vertical middle of the caption, which interrupts it.
// Some styles (Fusion among them) put the caption above the frame instead, which moves the
// frame's top line down onto the first control inside the box.

#include <QProxyStyle>

namespace vorn::gui {

// The application's style, with group boxes drawn as above. Set it on the group boxes only
// (QWidget::setStyle, which does not take it over), with an owner that outlives them.
class GroupBoxStyle final : public QProxyStyle {
public:
    explicit GroupBoxStyle(QObject* parent = nullptr);

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                         SubControl subControl, const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

}  // namespace vorn::gui
