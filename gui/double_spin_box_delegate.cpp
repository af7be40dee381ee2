#include "gui/double_spin_box_delegate.h"

#include "gui/decimal_spin_box.h"

#include <QBrush>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QPalette>

namespace {
// Stores the value and tells whether it differed; doubles compare fuzzily so that a value that
// only went through a rounding round-trip does not count as a change.
template <typename T> bool assign(T &member, const T &value)
{
    if (member == value)
        return false;
    member = value;
    return true;
}

bool assign(double &member, double value)
{
    if (qFuzzyCompare(member, value))
        return false;
    member = value;
    return true;
}
} // namespace

DoubleSpinBoxDelegate::DoubleSpinBoxDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

QWidget *DoubleSpinBoxDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                             const QModelIndex &index) const
{
    auto *editor = new gui::DecimalSpinBox(parent);
    editor->setFrame(false);
    // Decimals first: the range and the step are rounded to the decimals in force.
    editor->setDecimals(m_decimals);
    editor->setMaximum(m_maximum);
    editor->setMinimum(m_minimum);
    editor->setPrefix(m_prefix);
    editor->setSingleStep(m_singleStep);
    editor->setStepType(m_stepType);
    editor->setSuffix(m_suffix);
    editor->setAccelerated(m_accelerated);
    editor->setAlignment(m_alignment);
    editor->setKeyboardTracking(m_keyboardTracking);
    editor->setGroupSeparatorShown(m_showGroupSeparator);
    editor->setSpecialValueText(m_specialValueText);
    editor->setWrapping(m_wrapping);

    if (m_colored) {
        // The frameless editor covers the whole cell, so without this a coloured cell would turn
        // plain while it is being edited.
        const QVariant background = index.data(Qt::BackgroundRole);
        if (background.isValid()) {
            const QBrush brush = background.value<QBrush>();
            QPalette palette = editor->palette();
            palette.setBrush(QPalette::All, editor->backgroundRole(), QBrush(brush.color()));
            editor->setPalette(palette);
        }
    }
    return editor;
}

QString DoubleSpinBoxDelegate::displayText(const QVariant &value, const QLocale &locale) const
{
    switch (value.userType()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return locale.toString(value.toDouble(), 'f', m_decimals);
    default:
        break;
    }
    return QStyledItemDelegate::displayText(value, locale);
}

void DoubleSpinBoxDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *spinBox = qobject_cast<QDoubleSpinBox *>(editor);
    if (!spinBox)
        return;
    bool isNumber = false;
    const double value = index.data(Qt::EditRole).toDouble(&isNumber);
    if (!isNumber) {
        // A cell without a number opens an empty editor: a number shown there would be written
        // back when the editor closes, although nobody chose it. The arrows step from the bottom.
        spinBox->setValue(spinBox->minimum());
        spinBox->clear();
        return;
    }
    spinBox->setValue(value); // clamps and rounds
}

void DoubleSpinBoxDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                         const QModelIndex &index) const
{
    auto *spinBox = qobject_cast<QDoubleSpinBox *>(editor);
    if (!spinBox || !model)
        return;
    // Still empty: opened on a cell without a number and left without typing one, so the cell
    // keeps having none. Checked first, as interpreting the text fills it in.
    if (spinBox->cleanText().isEmpty())
        return;
    // Never a number other than the one typed: the cell keeps what it had.
    if (const auto *typed = qobject_cast<const gui::DecimalSpinBox *>(editor)) {
        const QString refusal = typed->refusal();
        if (!refusal.isEmpty()) {
            emit inputRefused(refusal);
            return;
        }
    }
    // Without keyboard tracking the value lags the typed text until it is interpreted.
    spinBox->interpretText();
    model->setData(index, spinBox->value(), Qt::EditRole);
}

bool DoubleSpinBoxDelegate::eventFilter(QObject *object, QEvent *event)
{
    // Enter and Tab would commit and close; with a text that is no number they keep the editor
    // open on it, and say why.
    const auto *editor = qobject_cast<const gui::DecimalSpinBox *>(object);
    if (editor && event->type() == QEvent::KeyPress) {
        const int key = static_cast<const QKeyEvent *>(event)->key();
        const bool commits = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab
                             || key == Qt::Key_Backtab;
        const QString refusal =
            commits && !editor->cleanText().isEmpty() ? editor->refusal() : QString();
        if (!refusal.isEmpty()) {
            emit inputRefused(refusal);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

void DoubleSpinBoxDelegate::updateEditorGeometry(QWidget *editor,
                                                 const QStyleOptionViewItem &option,
                                                 const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}

void DoubleSpinBoxDelegate::setDecimals(int decimals)
{
    if (assign(m_decimals, decimals))
        emit decimalsChanged();
}

void DoubleSpinBoxDelegate::setMaximum(double maximum)
{
    if (assign(m_maximum, maximum))
        emit maximumChanged();
}

void DoubleSpinBoxDelegate::setMinimum(double minimum)
{
    if (assign(m_minimum, minimum))
        emit minimumChanged();
}

void DoubleSpinBoxDelegate::setPrefix(const QString &prefix)
{
    if (assign(m_prefix, prefix))
        emit prefixChanged();
}

void DoubleSpinBoxDelegate::setSingleStep(double singleStep)
{
    if (assign(m_singleStep, singleStep))
        emit singleStepChanged();
}

void DoubleSpinBoxDelegate::setStepType(QAbstractSpinBox::StepType stepType)
{
    if (assign(m_stepType, stepType))
        emit stepTypeChanged();
}

void DoubleSpinBoxDelegate::setSuffix(const QString &suffix)
{
    if (assign(m_suffix, suffix))
        emit suffixChanged();
}

void DoubleSpinBoxDelegate::setAccelerated(bool accelerated)
{
    if (assign(m_accelerated, accelerated))
        emit acceleratedChanged();
}

void DoubleSpinBoxDelegate::setAlignment(Qt::Alignment alignment)
{
    if (assign(m_alignment, alignment))
        emit alignmentChanged();
}

void DoubleSpinBoxDelegate::setKeyboardTracking(bool keyboardTracking)
{
    if (assign(m_keyboardTracking, keyboardTracking))
        emit keyboardTrackingChanged();
}

void DoubleSpinBoxDelegate::setShowGroupSeparator(bool showGroupSeparator)
{
    if (assign(m_showGroupSeparator, showGroupSeparator))
        emit showGroupSeparatorChanged();
}

void DoubleSpinBoxDelegate::setSpecialValueText(const QString &specialValueText)
{
    if (assign(m_specialValueText, specialValueText))
        emit specialValueTextChanged();
}

void DoubleSpinBoxDelegate::setWrapping(bool wrapping)
{
    if (assign(m_wrapping, wrapping))
        emit wrappingChanged();
}

void DoubleSpinBoxDelegate::setColored(bool colored)
{
    if (assign(m_colored, colored))
        emit coloredChanged();
}
