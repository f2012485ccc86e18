#pragma once
// What a widget shows, read from its own painting: the widget paints into a device that keeps
// every text drawn and where, so a test sees a text the way the user does (elided by the
// delegate or the header, wrapped onto a second line, or shortened by the widget's own rule),
// without recomputing the widget's sizes.

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

class QAbstractItemView;
class QHeaderView;
class QModelIndex;
class QWidget;

namespace resbok::test {

struct DrawnText {
    QPoint at;     // the start of its base line, in the painted widget's coordinates
    QString text;
};

// Every text the widget (and its children) draws when painted now, in drawing order.
QList<DrawnText> DrawnTexts(QWidget& widget);

// The texts drawn with their start inside `area`, joined in drawing order; a text drawn on a
// further line (a wrapped one) follows a line break.
QString DrawnTextIn(const QList<DrawnText>& drawn, const QRect& area);

// The text a view shows in a cell, as drawn; the cell must be in view.
QString DrawnCellText(QAbstractItemView& view, const QModelIndex& index);

// The text a header shows as a section's title, as drawn; the section must be in view.
QString DrawnSectionText(QHeaderView& header, int section);

} // namespace resbok::test
