// The width the main window's coordinate field needs to show its whole text.
#include "editor/shell/StatusField.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

namespace StatusField {

namespace {

// A line edit keeps two pixels between its contents and the text on each side, and two more after
// the text for the cursor; with less room it scrolls the start of the text out of view.
constexpr int kSideRoom = 2;
constexpr int kCursorRoom = 2;

} // namespace

int WidthFor(const QLineEdit& field, const QString& text)
{
    const QFontMetrics metrics(field.font());
    const QMargins textMargins = field.textMargins();
    const QMargins contents = field.contentsMargins();
    const int inner = metrics.horizontalAdvance(text) + kCursorRoom + 2 * kSideRoom + textMargins.left() +
                      textMargins.right() + contents.left() + contents.right();
    QStyleOptionFrame option;
    option.initFrom(&field);
    option.lineWidth = field.hasFrame() ? field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &field) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    if (field.isReadOnly()) option.state |= QStyle::State_ReadOnly;
    option.features = QStyleOptionFrame::None;
    return field.style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(inner, metrics.height()), &field).width();
}

int Width(const QLineEdit& field, int designWidth)
{
    return std::max({designWidth, WidthFor(field, WidestCoordText), WidthFor(field, field.text())});
}

} // namespace StatusField
