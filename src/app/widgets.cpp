#include "app/widgets.h"

#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QWheelEvent>

QueueTable::QueueTable(QWidget* parent) : QTreeWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setContextMenuPolicy(Qt::PreventContextMenu);
}

QItemSelectionModel::SelectionFlags QueueTable::selectionCommand(const QModelIndex& index, const QEvent* event) const
{
    if (!index.isValid())
        return QItemSelectionModel::NoUpdate;
    const QItemSelectionModel::SelectionFlags flags = QTreeWidget::selectionCommand(index, event);
    if (flags & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle))
        return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    return flags;
}

void QueueTable::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        event->accept();
        emit right_pressed(event->position().toPoint());
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

OptionMenu::OptionMenu(QWidget* parent) : QComboBox(parent)
{
    setFocusPolicy(Qt::NoFocus);
    // The list paints its entries by the application's style sheet, in the list's own colours;
    // the default delegate would take the menu button's text colour.
    setItemDelegate(new QStyledItemDelegate(this));
}

void OptionMenu::wheelEvent(QWheelEvent* event)
{
    event->ignore();
}

PlaceholderEntry::PlaceholderEntry(QWidget* parent) : QLineEdit(parent) {}

void PlaceholderEntry::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    show_placeholder(false);
}

void PlaceholderEntry::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    show_placeholder(true);
}

void PlaceholderEntry::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    // A new look gives every widget its palette anew; while focused, the placeholder stays hidden.
    if (!applying_ && hasFocus() && (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange))
        show_placeholder(false);
}

void PlaceholderEntry::show_placeholder(bool shown)
{
    if ((palette().color(QPalette::PlaceholderText).alpha() != 0) == shown)
        return;
    applying_ = true;
    // Only the placeholder's colour is the entry's own; every other colour follows the look.
    QPalette own;
    if (!shown)
        own.setColor(QPalette::PlaceholderText, Qt::transparent);
    setPalette(own);
    applying_ = false;
}
