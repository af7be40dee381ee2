#pragma once
#include <QAbstractSpinBox>
#include <QStyledItemDelegate>

// Edits a cell's number with a QDoubleSpinBox whose every setting comes from the delegate, so one
// delegate can bound a whole column, row or table. The editor takes a point or a comma as the
// decimal separator whatever the locale; a text that is no number of the cell's range and
// decimals is never taken into the cell: Enter and Tab leave it in the editor, marked, and
// inputRefused() says why, also when the editor closes with it.
class DoubleSpinBoxDelegate : public QStyledItemDelegate
{
    Q_OBJECT
    Q_PROPERTY(int decimals READ decimals WRITE setDecimals NOTIFY decimalsChanged)
    Q_PROPERTY(double maximum READ maximum WRITE setMaximum NOTIFY maximumChanged)
    Q_PROPERTY(double minimum READ minimum WRITE setMinimum NOTIFY minimumChanged)
    Q_PROPERTY(QString prefix READ prefix WRITE setPrefix NOTIFY prefixChanged)
    Q_PROPERTY(double singleStep READ singleStep WRITE setSingleStep NOTIFY singleStepChanged)
    Q_PROPERTY(
        QAbstractSpinBox::StepType stepType READ stepType WRITE setStepType NOTIFY stepTypeChanged)
    Q_PROPERTY(QString suffix READ suffix WRITE setSuffix NOTIFY suffixChanged)
    Q_PROPERTY(bool accelerated READ accelerated WRITE setAccelerated NOTIFY acceleratedChanged)
    Q_PROPERTY(Qt::Alignment alignment READ alignment WRITE setAlignment NOTIFY alignmentChanged)
    Q_PROPERTY(bool keyboardTracking READ keyboardTracking WRITE setKeyboardTracking NOTIFY
                   keyboardTrackingChanged)
    Q_PROPERTY(bool showGroupSeparator READ showGroupSeparator WRITE setShowGroupSeparator NOTIFY
                   showGroupSeparatorChanged)
    Q_PROPERTY(QString specialValueText READ specialValueText WRITE setSpecialValueText NOTIFY
                   specialValueTextChanged)
    Q_PROPERTY(bool wrapping READ wrapping WRITE setWrapping NOTIFY wrappingChanged)
    Q_PROPERTY(bool colored READ colored WRITE setColored NOTIFY coloredChanged)
public:
    explicit DoubleSpinBoxDelegate(QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
    // A number as the editor would show it: `decimals` digits in the view's locale, so a cell
    // reads the same before and while it is edited ("1.20", not "1.2").
    QString displayText(const QVariant &value, const QLocale &locale) const override;
    bool eventFilter(QObject *object, QEvent *event) override;

    int decimals() const { return m_decimals; }
    double maximum() const { return m_maximum; }
    double minimum() const { return m_minimum; }
    QString prefix() const { return m_prefix; }
    double singleStep() const { return m_singleStep; }
    QAbstractSpinBox::StepType stepType() const { return m_stepType; }
    QString suffix() const { return m_suffix; }
    bool accelerated() const { return m_accelerated; }
    Qt::Alignment alignment() const { return m_alignment; }
    bool keyboardTracking() const { return m_keyboardTracking; }
    bool showGroupSeparator() const { return m_showGroupSeparator; }
    QString specialValueText() const { return m_specialValueText; }
    bool wrapping() const { return m_wrapping; }
    bool colored() const { return m_colored; }

public slots:
    // The range is rounded to these decimals when an editor is created: with 1 decimal the default
    // maximum of 99.99 becomes 100.0.
    void setDecimals(int decimals);
    // Doubles are compared with a relative tolerance of about one part in 10^12, so a smaller
    // difference is neither stored nor signalled.
    void setMaximum(double maximum);
    // The tolerance scales with the smaller magnitude, so from 0.0 any nonzero minimum, however
    // tiny, counts as a change.
    void setMinimum(double minimum);
    // Appears in the editor but not in the closed cell, as displayText() prints the number alone;
    // the suffix behaves the same way.
    void setPrefix(const QString &prefix);
    void setSingleStep(double singleStep);
    void setStepType(QAbstractSpinBox::StepType stepType);
    void setSuffix(const QString &suffix);
    void setAccelerated(bool accelerated);
    void setAlignment(Qt::Alignment alignment);
    // Either setting stores what was typed, because setModelData() interprets the text before
    // reading the value.
    void setKeyboardTracking(bool keyboardTracking);
    void setShowGroupSeparator(bool showGroupSeparator);
    void setSpecialValueText(const QString &specialValueText);
    void setWrapping(bool wrapping);
    // Takes the model's BackgroundRole at the moment the editor is created. Just the brush's
    // colour is used, so a pattern turns into a solid fill; a cell without a background keeps the
    // normal palette.
    void setColored(bool colored);

signals:
    void decimalsChanged();
    void maximumChanged();
    void minimumChanged();
    void prefixChanged();
    void singleStepChanged();
    void stepTypeChanged();
    void suffixChanged();
    void acceleratedChanged();
    void alignmentChanged();
    void keyboardTrackingChanged();
    void showGroupSeparatorChanged();
    void specialValueTextChanged();
    void wrappingChanged();
    void coloredChanged();
    // A text typed into an editor was not taken: `refusal` says why ("«15;5» — не число...").
    void inputRefused(const QString &refusal) const;

private:
    int m_decimals = 2;
    double m_maximum = 99.99;
    double m_minimum = 0.0;
    QString m_prefix;
    double m_singleStep = 1.0;
    QAbstractSpinBox::StepType m_stepType = QAbstractSpinBox::DefaultStepType;
    QString m_suffix;
    bool m_accelerated = true;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    bool m_keyboardTracking = true;
    bool m_showGroupSeparator = true;
    QString m_specialValueText;
    bool m_wrapping = false;
    bool m_colored = true;
};
