// Draws ICON_1 in a few sizes.
#include "icon.h"

#include <QPainter>
#include <QPixmap>

#include <cstring>

namespace admtool {
namespace {}  // namespace

// Paints a yellow tag with vector shapes at any requested pixel size and bundles four such images
// into one QIcon for the window.
QImage draw_program_icon(int size) {
    QImage pixmap(size, size, QImage::Format_ARGB32_Premultiplied);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The shapes below use a 32 x 32 grid; at size 64 the factor is 2, so the hole at (22, 16)
    // lands on pixel (44, 32).
    p.scale(size / 32.0, size / 32.0);
    // A tag-shaped label with a hole and three printed lines.
    QPolygonF tag({{4, 8}, {22, 8}, {29, 16}, {22, 24}, {4, 24}});
    p.setPen(QPen(QColor(40, 60, 110), 1.5));
    p.setBrush(QColor(250, 214, 90));
    p.drawPolygon(tag);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(22, 16), 2, 2);
    p.setPen(QPen(QColor(40, 60, 110), 1.6));
    // The middle line stops at 15 to stay clear of the hole.
    for (int y : {12, 16, 20})
        p.drawLine(QPointF(7, y), QPointF(y == 16 ? 15 : 18, y));
    p.end();
    return pixmap;
}

QIcon program_icon(const char* name) {
    if (!name || std::strcmp(name, "ICON_1") != 0) return {};
    QIcon icon;
    for (int size : {16, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(draw_program_icon(size)));
    return icon;
}

}  // namespace admtool
