#include "wholetext.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace {

// The view's own delegate, which also answers a tooltip request over a cell
// whose text is cut with the whole text (a tooltip the model gives wins).
class WholeTextDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (event->type() == QEvent::ToolTip && index.isValid() && !index.data(Qt::ToolTipRole).isValid()) {
            const QString text = index.data(Qt::DisplayRole).toString();
            if (!text.isEmpty() && !fits(view, option, index, text)) {
                QToolTip::showText(event->globalPos(), text, view->viewport(), option.rect);
                return true;
            }
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

private:
    bool fits(const QAbstractItemView *view, const QStyleOptionViewItem &option, const QModelIndex &index,
              const QString &text) const
    {
        QStyleOptionViewItem item(option);
        initStyleOption(&item, index);
        const QRect room = view->style()->subElementRect(QStyle::SE_ItemViewItemText, &item, view);
        return item.fontMetrics.horizontalAdvance(text) <= room.width();
    }
};

} // namespace

void showWholeTexts(QWidget *root)
{
    for (QAbstractItemView *view : root->findChildren<QAbstractItemView *>()) {
        view->setTextElideMode(Qt::ElideMiddle);
        // Only a view with Qt's plain delegate gets ours; a page's own
        // delegate stays.
        if (view->itemDelegate() && view->itemDelegate()->metaObject() == &QStyledItemDelegate::staticMetaObject) {
            QAbstractItemDelegate *plain = view->itemDelegate();
            view->setItemDelegate(new WholeTextDelegate(view));
            if (plain->parent() == view)
                plain->deleteLater();
        }
    }
    for (QComboBox *box : root->findChildren<QComboBox *>()) {
        box->setToolTip(box->currentText());
        QObject::connect(box, &QComboBox::currentTextChanged, box, &QWidget::setToolTip);
        // A text typed in or set into an editable box shows whole too.
        if (box->lineEdit())
            QObject::connect(box->lineEdit(), &QLineEdit::textChanged, box, &QWidget::setToolTip);
    }
}
