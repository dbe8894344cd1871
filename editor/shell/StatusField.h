// The width the main window's coordinate field needs to show its whole text.
#pragma once

#include <QString>

class QLineEdit;

namespace StatusField {

// The longest coordinate text a map gives as long as its heights keep to six characters: block
// numbers stay below 32768 and the grid within 16384 units of the middle.
inline const QString WidestCoordText = QStringLiteral("Block: 32767 Origin: -16384 -16384 -16384");

// Pixels a field needs to show text from its first character to its last: the text in the field's
// font, the room the field keeps around it, and the field's frame.
int WidthFor(const QLineEdit& field, const QString& text);

// The field's width: designWidth, or what the widest coordinate text or the field's own text needs.
int Width(const QLineEdit& field, int designWidth);

} // namespace StatusField
