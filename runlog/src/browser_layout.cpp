/*
 * Notes where each child control stands at the dialog's starting size and gives it a rule, then
 * works out new positions from those notes at every resize. The controls follow the window at
 * once, while the resized callback waits on a timer until the size has settled.
 */
#include "browser_layout.h"

#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace runlog {

// Must be built once the controls stand at their template positions, since these become the
// reference. The dialog owns the object as its QObject parent.
BrowserLayout::BrowserLayout(QWidget* dialog, QWidget* list, QWidget* frame, std::function<void()> resized)
    : QObject(dialog), dialog_(dialog), start_(dialog->size()), settle_(new QTimer(this)) {
    const QRect list_at = list->geometry();
    for (QObject* child : dialog->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow()) continue;
        const QRect at = w->geometry();
        // The first matching test wins, so a control below the list moves down even if it also
        // touches the right edge.
        Rule rule = Rule::kStay;
        if (w == list || w == frame)
            rule = Rule::kGrow;
        else if (at.top() >= list_at.bottom())
            rule = at.width() >= list_at.width() * 9 / 10 ? Rule::kMoveDownGrowWidth : Rule::kMoveDown;
        else if (at.right() >= start_.width() * 9 / 10 && at.left() < start_.width() / 2)
            rule = Rule::kGrowWidth;
        else if (at.left() >= start_.width() * 3 / 4)
            rule = Rule::kMoveRight;
        places_.push_back({w, at, rule});
    }
    // The template's size is the smallest; the window may grow from there.
    dialog->setMinimumSize(start_);
    dialog->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (auto* d = qobject_cast<QDialog*>(dialog)) d->setSizeGripEnabled(true);
    settle_->setSingleShot(true);
    settle_->setInterval(120);
    connect(settle_, &QTimer::timeout, this, std::move(resized));
    dialog->installEventFilter(this);
}

bool BrowserLayout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == dialog_ && event->type() == QEvent::Resize) {
        place();
        // Starting a running timer begins its 120 ms again, so a drag with many resize events
        // leads to one callback.
        settle_->start();
    }
    return QObject::eventFilter(watched, event);
}

void BrowserLayout::place() {
    // Measured from the starting size and applied to p.at, not to the current geometry, so the
    // rounding in dx / 2 doesn't build up.
    const int dx = std::max(0, dialog_->width() - start_.width());
    const int dy = std::max(0, dialog_->height() - start_.height());
    for (const Place& p : places_) {
        QRect r = p.at;
        switch (p.rule) {
            case Rule::kStay:
                break;
            case Rule::kGrow:
                r.setSize(r.size() + QSize(dx, dy));
                break;
            case Rule::kGrowWidth:
                r.setWidth(r.width() + dx);
                break;
            case Rule::kMoveRight:
                r.translate(dx, 0);
                break;
            case Rule::kMoveDown:
                r.translate(dx / 2, dy);  // the rows of buttons stay centred
                break;
            case Rule::kMoveDownGrowWidth:
                r.translate(0, dy);
                r.setWidth(r.width() + dx);
                break;
        }
        p.widget->setGeometry(r);
    }
}

}  // namespace runlog
