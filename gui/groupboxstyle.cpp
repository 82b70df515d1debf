#include "gui/groupboxstyle.h"

#include <qdrawutil.h>

#include <QApplication>
#include <QPainter>
#include <QRegion>
#include <QStyleFactory>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>

namespace vorn::gui {
namespace {

constexpr int kCaptionIndent = 8;  // from the frame's left edge to the caption
constexpr int kCaptionGap = 2;     // between the frame's line and the caption on each side

// A box whose frame carries a caption (a flat box has no frame around it).
const QStyleOptionGroupBox* CaptionedFrame(QStyle::ComplexControl control,
                                           const QStyleOptionComplex* option) {
    if (control != QStyle::CC_GroupBox) return nullptr;
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (!box || box->text.isEmpty() || (box->features & QStyleOptionFrame::Flat)) return nullptr;
    return box;
}

}  // namespace

GroupBoxStyle::GroupBoxStyle(QObject* parent)
    : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {
    setParent(parent);
}

QRect GroupBoxStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                    SubControl subControl, const QWidget* widget) const {
    QRect rect = QProxyStyle::subControlRect(control, option, subControl, widget);
    const QStyleOptionGroupBox* box = CaptionedFrame(control, option);
    if (!box) return rect;
    if (subControl == SC_GroupBoxFrame) {
        const QRect caption = subControlRect(control, option, SC_GroupBoxLabel, widget);
        rect.setTop(caption.top() + caption.height() / 2);
    } else if (subControl == SC_GroupBoxLabel && (box->textAlignment & Qt::AlignLeft)) {
        // Indented, so that the frame's corner and a piece of its top line show before it.
        rect.moveLeft(qMax(rect.left(), box->rect.left() + kCaptionIndent));
    }
    return rect;
}

void GroupBoxStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                  QPainter* painter, const QWidget* widget) const {
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
    if (element != PE_FrameGroupBox || !frame || (frame->features & QStyleOptionFrame::Flat)) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // Etched, on the rectangle given (a style may otherwise move it below the caption).
    qDrawShadeRect(painter, frame->rect, frame->palette, true, qMax(frame->lineWidth, 1),
                   frame->midLineWidth);
}

void GroupBoxStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                       QPainter* painter, const QWidget* widget) const {
    const QStyleOptionGroupBox* box = CaptionedFrame(control, option);
    if (!box || !(box->subControls & SC_GroupBoxFrame)) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // The frame first, leaving out the caption's place (the line stops on either side of
    // it), then the caption over it.
    QStyleOptionGroupBox frame = *box;
    frame.subControls = SC_GroupBoxFrame;
    QStyleOptionGroupBox rest = *box;
    rest.subControls &= ~SC_GroupBoxFrame;
    QRegion around(box->rect);
    around -= subControlRect(control, option, SC_GroupBoxLabel, widget)
                  .adjusted(-kCaptionGap, 0, kCaptionGap, 0);
    if (box->subControls & SC_GroupBoxCheckBox) {
        around -= subControlRect(control, option, SC_GroupBoxCheckBox, widget);
    }
    painter->save();
    painter->setClipRegion(around, Qt::IntersectClip);
    QProxyStyle::drawComplexControl(control, &frame, painter, widget);
    painter->restore();
    QProxyStyle::drawComplexControl(control, &rest, painter, widget);
}

}  // namespace vorn::gui
