// Lets a dialog made from a fixed template be resized: the list and its
// frame take the new room, the controls under the list move down with it,
// those at the right edge move right and those that span the window grow.
#pragma once

#include <QObject>
#include <QRect>

#include <functional>
#include <vector>

class QTimer;
class QWidget;

namespace runlog {

class BrowserLayout : public QObject {
public:
    // dialog: the dialog's window at its template size; list and frame: the
    // controls that grow both ways. resized runs once the size has settled
    // (after a short pause), with the list's new width in pixels.
    BrowserLayout(QWidget* dialog, QWidget* list, QWidget* frame, std::function<void()> resized);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Rule { kStay, kGrow, kGrowWidth, kMoveRight, kMoveDown, kMoveDownGrowWidth };
    struct Place {
        QWidget* widget;
        QRect at;  // at the template size
        Rule rule;
    };
    void place();

    QWidget* dialog_;
    QSize start_;
    std::vector<Place> places_;
    QTimer* settle_;
};

}  // namespace runlog
