#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>

// The queue table: at most one selected row, which a click on empty space or a Ctrl+click never
// clears. The right mouse button only reports where it was pressed; the window decides what it
// selects and whether a menu opens. The keyboard's menu key opens nothing.
class QueueTable final : public QTreeWidget
{
    Q_OBJECT

public:
    explicit QueueTable(QWidget* parent = nullptr);

signals:
    // The right mouse button went down at `pos` (viewport coordinates).
    void right_pressed(const QPoint& pos);

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;
    void mousePressEvent(QMouseEvent* event) override;
};

// A menu of fixed values that changes only when the user picks one from its list: the mouse wheel
// and the keyboard leave it alone.
class OptionMenu final : public QComboBox
{
    Q_OBJECT

public:
    explicit OptionMenu(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

// A line edit whose placeholder shows only while it has no focus, as the toolkit's entry does
// (a plain line edit keeps showing it while the user is about to type).
class PlaceholderEntry final : public QLineEdit
{
    Q_OBJECT

public:
    explicit PlaceholderEntry(QWidget* parent = nullptr);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void show_placeholder(bool shown);
    bool applying_ = false;
};
