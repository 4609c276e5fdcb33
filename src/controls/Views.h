#pragma once

#include <QWidget>

class QPropertyAnimation;

namespace quorvi {

// The main window's rounded dark body.
class PlayerView : public QWidget {
    Q_OBJECT
public:
    explicit PlayerView(QWidget* parent = nullptr);
    static void draw(QPainter& painter, QSizeF size);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A translucent light panel with rounded corners.
class PlayerOverlay : public QWidget {
    Q_OBJECT
public:
    explicit PlayerOverlay(QWidget* parent = nullptr);
    static void draw(QPainter& painter, QSizeF size);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The background of the search panel. Its height is the panel's "constraint": 0 while hidden,
// 30 while shown, animated between the two.
class SearchView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int shownHeight READ height WRITE applyHeight)
public:
    explicit SearchView(QWidget* parent = nullptr);

    // The height the panel has or is animating to.
    int panelHeight() const { return _panelHeight; }
    void setPanelHeight(int height);
    void animatePanelHeight(int height);
    bool isAnimating() const;

    static void draw(QPainter& painter, QSizeF size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyHeight(int height);

    int _panelHeight = 0;
    QPropertyAnimation* _animation;
};

// Told when the pointer enters or leaves a ControlsView.
class ControlsViewDelegate {
public:
    virtual ~ControlsViewDelegate() = default;
    virtual void isHovered(bool hovered) = 0;
};

// The container that shows the track's title or the player controls: it reports the pointer
// entering and leaving it to its delegate, whether or not the window is active.
class ControlsView : public QWidget {
    Q_OBJECT
public:
    explicit ControlsView(QWidget* parent = nullptr);

    // Not owned; the delegate outlives the view or clears itself.
    ControlsViewDelegate* delegate() const { return _delegate; }
    void setDelegate(ControlsViewDelegate* delegate) { _delegate = delegate; }

    void mouseEntered();
    void mouseExited();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    ControlsViewDelegate* _delegate = nullptr;
};

}  // namespace quorvi
